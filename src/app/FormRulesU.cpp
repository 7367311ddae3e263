#include "app/FormRulesU.h"
#include "app/RuleLists.h"
#include <algorithm>
#include "app/Texts.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/IniFiles.h"
#include "ui/Callback.h"

namespace {
// The layout at 96 DPI: margins, a heading's line, a row of an edit box and buttons.
constexpr int kMargin = 8, kHeading = 16, kRow = 23, kGap = 4, kBlockGap = 10, kButton = 75;

TButton* NewButton(TFormRules* form, const char* name, const char* caption, TNotifyEvent onClick) {
  auto* button = new TButton(form, form);
  button->SetName(name);
  button->SetCaption(caption);
  button->OnClick = std::move(onClick);
  return button;
}

TListView* NewRuleView(TFormRules* form, const char* name) {
  auto* view = new TListView(form, form);
  view->SetName(name);
  view->AddColumn(Texts().RulesColumn, 200);
  view->SetShowColumnHeaders(false);
  view->SetColumnClick(false);
  view->SetMultiSelect(true);
  view->SetReadOnly(true);
  view->SetHideSelection(false);
  view->SetShowHint(true);
  view->OnKeyDown = [form](TObject* s, WORD& k, TShiftState sh) { form->ViewKeyDown(s, k, sh); };
  view->OnInfoTip = [form](TObject* s, TListItem i, std::string& t) { form->ViewInfoTip(s, i, t); };
  return view;
}
}  // namespace

TFormRules::TFormRules(TComponent* owner, std::function<TIEWindowList*()> windowList)
    : TForm(owner), windowList_(std::move(windowList)) {
  SetName("FormRules");
  SetCaption(Texts().RulesCaption);
  SetBounds(230, 130, 436, 354);
  SetBorderStyle(TBorderStyle::bsSizeToolWin);
  SetBorderIcons(true, false, false);
  SetClientSize(420, 320);
  SetUiFont(*this, "MS UI Gothic");
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };

  LocationKeeper = new TLocationKeeper(this);
  LocationKeeper->SetName("LocationKeeper");
  LocationKeeper->SetCheckCmdShow(false);
  LocationKeeper->SetFileName(SettingsFileName());
  LocationKeeper->SetStore(&SettingsStore());
  LocationKeeper->SetKeepPlace(TKeepPlace::kpIniFile);
  LocationKeeper->SetKeepStyle(ksBounds);
  LocationKeeper->SetSectionName("RulesLocations");

  LExclude = new TLabel(this, this);
  LExclude->SetName("LExclude");
  LExclude->SetCaption(Texts().RulesLExclude);
  ExcludeView = NewRuleView(this, "ExcludeView");
  ExcludeView->SetTabOrder(0);
  ExcludeEdit = new TEdit(this, this);
  ExcludeEdit->SetName("ExcludeEdit");
  ExcludeEdit->SetTabOrder(1);
  ExcludeEdit->OnEnter = [this](TObject* s) { ExcludeEditEnter(s); };
  BAddExclude = NewButton(this, "BAddExclude", Texts().RulesBAddExclude,
                          [this](TObject* s) { BAddExcludeClick(s); });
  BAddExclude->SetTabOrder(2);
  BDeleteExclude = NewButton(this, "BDeleteExclude", Texts().RulesBDeleteExclude,
                             [this](TObject* s) { BDeleteExcludeClick(s); });
  BDeleteExclude->SetTabOrder(3);

  LInclude = new TLabel(this, this);
  LInclude->SetName("LInclude");
  LInclude->SetCaption(Texts().RulesLInclude);
  IncludeView = NewRuleView(this, "IncludeView");
  IncludeView->SetTabOrder(4);
  IncludeEdit = new TEdit(this, this);
  IncludeEdit->SetName("IncludeEdit");
  IncludeEdit->SetTabOrder(5);
  IncludeEdit->OnEnter = [this](TObject* s) { IncludeEditEnter(s); };
  BAddInclude = NewButton(this, "BAddInclude", Texts().RulesBAddInclude,
                          [this](TObject* s) { BAddIncludeClick(s); });
  BAddInclude->SetTabOrder(6);
  BDeleteInclude = NewButton(this, "BDeleteInclude", Texts().RulesBDeleteInclude,
                             [this](TObject* s) { BDeleteIncludeClick(s); });
  BDeleteInclude->SetTabOrder(7);

  LMessage = new TLabel(this, this);
  LMessage->SetName("LMessage");
  BClose = NewButton(this, "BClose", Texts().RulesBClose, [this](TObject* s) { BCloseClick(s); });
  BClose->SetCancel(true);
  BClose->SetTabOrder(8);
  COtherBrowsers = new TCheckBox(this, this);
  COtherBrowsers->SetName("COtherBrowsers");
  COtherBrowsers->SetCaption(Texts().RulesOtherBrowsers);
  COtherBrowsers->SetTabOrder(9);
  COtherBrowsers->OnClick = [this](TObject* s) { COtherBrowsersClick(s); };

  FinishLoading();
  Layout();
}

TFormRules::~TFormRules() { BeforeDestruction(); }

void TFormRules::FormClose(TObject*, TCloseAction& action) { action = TCloseAction::caHide; }

void TFormRules::FormResize(TObject*) { Layout(); }

// Both blocks share the height that the headings, rows and the bottom line leave; every size is
// at 96 DPI, scaled to the window's.
void TFormRules::Layout() {
  if (!BClose) return;  // the description is still running
  const int width = ClientWidth(), height = ClientHeight();
  const int margin = Scaled(kMargin), heading = Scaled(kHeading), row = Scaled(kRow),
            gap = Scaled(kGap), blockGap = Scaled(kBlockGap), button = Scaled(kButton);
  const int fixed = 2 * margin + 2 * row + 2 * (heading + gap + row + blockGap);
  const int listHeight = std::max(0, (height - fixed) / 2);
  const int inner = std::max(0, width - 2 * margin);
  const int editWidth = std::max(0, inner - 2 * (button + gap));
  int top = margin;
  struct TBlock {
    TLabel* heading;
    TListView* view;
    TEdit* edit;
    TButton* add;
    TButton* remove;
  };
  for (const TBlock& b :
       {TBlock{LExclude, ExcludeView, ExcludeEdit, BAddExclude, BDeleteExclude},
        TBlock{LInclude, IncludeView, IncludeEdit, BAddInclude, BDeleteInclude}}) {
    b.heading->SetBounds(margin, top, 0, 0);
    b.view->SetBounds(margin, top + heading, inner, listHeight);
    b.view->FitColumn(0);
    const int rowTop = top + heading + listHeight + gap;
    b.edit->SetBounds(margin, rowTop, editWidth, row);
    b.add->SetBounds(margin + editWidth + gap, rowTop, button, row);
    b.remove->SetBounds(margin + editWidth + gap + button + gap, rowTop, button, row);
    top = rowTop + row + blockGap;
  }
  if (COtherBrowsers) COtherBrowsers->SetBounds(margin, top, inner, row);
  const int bottom = std::max(top + row, height - margin - row);
  BClose->SetBounds(std::max(margin, width - margin - button), bottom, button, row);
  LMessage->SetBounds(margin, bottom + (row - Scaled(12)) / 2, 0, 0);
}

TIECaptionList* TFormRules::RulesOf(const TListView* view) const {
  TIEWindowList* windows = windowList_ ? windowList_() : nullptr;
  if (!windows) return nullptr;
  return view == ExcludeView ? &windows->ExcludeList() : &windows->IncludeList();
}

void TFormRules::ShowList(TListView* view) {
  const TIECaptionList* rules = RulesOf(view);
  const int count = rules ? rules->Count() : 0;
  bool same = view->Count() == count;
  for (int i = 0; same && i < count; ++i) same = view->Items(i).Caption() == rules->Strings(i);
  if (same) return;
  for (int i = view->Count() - 1; i >= 0; --i) view->Delete(i);
  for (int i = 0; i < count; ++i) view->Add().SetCaption(rules->Strings(i));
  view->FitColumn(0);
}

void TFormRules::ShowRules() {
  ShowList(ExcludeView);
  ShowList(IncludeView);
  if (COtherBrowsers->Checked() != OtherBrowsers().Enabled())
    COtherBrowsers->SetChecked(OtherBrowsers().Enabled());
}

void TFormRules::AddRule(TEdit* edit, TListView* view) {
  TIECaptionList* rules = RulesOf(view);
  if (!rules) return;
  // The caption is taken as typed: blanks at either end are kept (the settings file keeps them).
  const std::string caption = edit->Text();
  if (caption.empty()) {
    LMessage->SetCaption(Texts().RulesEmptyCaption);
  } else if (rules->IndexOf(caption) >= 0) {
    LMessage->SetCaption(Texts().RulesDuplicateCaption);
  } else {
    const int index = rules->Add(caption);
    LMessage->SetCaption("");
    edit->SetText("");
    RulesChanged();
    if (index < view->Count()) {
      for (int i = 0; i < view->Count(); ++i) view->Items(i).SetSelected(i == index);
      view->Items(index).MakeVisible();
    }
  }
}

void TFormRules::DeleteSelected(TListView* view) {
  TIECaptionList* rules = RulesOf(view);
  if (!rules) return;
  // Rows and entries share indexes; the highest first keeps the others in place.
  bool deleted = false;
  for (int i = std::min(view->Count(), rules->Count()) - 1; i >= 0; --i) {
    if (!view->Items(i).Selected()) continue;
    rules->Delete(i);
    deleted = true;
  }
  if (!deleted) {
    LMessage->SetCaption(Texts().RulesNothingSelected);
    return;
  }
  LMessage->SetCaption("");
  RulesChanged();
}

void TFormRules::RulesChanged() {
  if (OnRulesChanged) OnRulesChanged(this);
}

void TFormRules::ExcludeEditEnter(TObject*) {
  BAddInclude->SetDefault(false);
  BAddExclude->SetDefault(true);
}

void TFormRules::IncludeEditEnter(TObject*) {
  BAddExclude->SetDefault(false);
  BAddInclude->SetDefault(true);
}

void TFormRules::BAddExcludeClick(TObject*) { AddRule(ExcludeEdit, ExcludeView); }
void TFormRules::BAddIncludeClick(TObject*) { AddRule(IncludeEdit, IncludeView); }
void TFormRules::BDeleteExcludeClick(TObject*) { DeleteSelected(ExcludeView); }
void TFormRules::BDeleteIncludeClick(TObject*) { DeleteSelected(IncludeView); }

void TFormRules::ViewKeyDown(TObject* sender, WORD& key, TShiftState) {
  auto* view = dynamic_cast<TListView*>(sender);
  if (key == VK_DELETE && view) DeleteSelected(view);
}

void TFormRules::ViewInfoTip(TObject*, TListItem item, std::string& tip) { tip = item.Caption(); }

void TFormRules::BCloseClick(TObject*) { Close(); }

void TFormRules::COtherBrowsersClick(TObject*) {
  if (OnOtherBrowsersChanged) OnOtherBrowsersChanged(COtherBrowsers->Checked());
}
