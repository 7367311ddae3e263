#include "app/FormRulesU.h"
#include "app/RuleLists.h"
#include <algorithm>
#include "app/Texts.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Callback.h"
#include "ui/Exceptions.h"
#include "ui/IniFiles.h"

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
  view->AddColumn(Texts().RulesKindColumn, 90);
  view->AddColumn(Texts().RulesCountColumn, 48);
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
  BAddExcludePattern = NewButton(this, "BAddExcludePattern", Texts().RulesBAddPattern,
                                 [this](TObject* s) { BAddExcludePatternClick(s); });
  BAddIncludePattern = NewButton(this, "BAddIncludePattern", Texts().RulesBAddPattern,
                                 [this](TObject* s) { BAddIncludePatternClick(s); });
  for (TEdit* edit : {ExcludeEdit, IncludeEdit})
    edit->OnChange = [this](TObject* s) { EditChange(s); };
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
  if (!BAddIncludePattern) return;  // the description is still running
  const int width = ClientWidth(), height = ClientHeight();
  const int margin = Scaled(kMargin), heading = Scaled(kHeading), row = Scaled(kRow),
            gap = Scaled(kGap), blockGap = Scaled(kBlockGap), button = Scaled(kButton);
  const int fixed = 2 * margin + 2 * row + 2 * (heading + gap + row + blockGap);
  const int listHeight = std::max(0, (height - fixed) / 2);
  const int inner = std::max(0, width - 2 * margin);
  const int editWidth = std::max(0, inner - 3 * (button + gap));
  int top = margin;
  struct TBlock {
    TLabel* heading;
    TListView* view;
    TEdit* edit;
    TButton* add;
    TButton* addPattern;
    TButton* remove;
  };
  for (const TBlock& b :
       {TBlock{LExclude, ExcludeView, ExcludeEdit, BAddExclude, BAddExcludePattern, BDeleteExclude},
        TBlock{LInclude, IncludeView, IncludeEdit, BAddInclude, BAddIncludePattern,
               BDeleteInclude}}) {
    b.heading->SetBounds(margin, top, 0, 0);
    b.view->SetBounds(margin, top + heading, inner, listHeight);
    b.view->FitColumn(0);
    const int rowTop = top + heading + listHeight + gap;
    b.edit->SetBounds(margin, rowTop, editWidth, row);
    b.add->SetBounds(margin + editWidth + gap, rowTop, button, row);
    b.addPattern->SetBounds(margin + editWidth + gap + button + gap, rowTop, button, row);
    b.remove->SetBounds(margin + editWidth + 3 * gap + 2 * button, rowTop, button, row);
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

TIECaptionList* TFormRules::PatternsOf(const TListView* view) const {
  TIEWindowList* windows = windowList_ ? windowList_() : nullptr;
  if (!windows) return nullptr;
  return view == ExcludeView ? &windows->ExcludePatterns() : &windows->IncludePatterns();
}

void TFormRules::ShowList(TListView* view) {
  const TIECaptionList* rules = RulesOf(view);
  const TIECaptionList* patterns = PatternsOf(view);
  const TIEWindowList* windows = windowList_ ? windowList_() : nullptr;
  // How many open windows each rule decides now: what the one decision says of every settled
  // window.
  const bool exclude = view == ExcludeView;
  const int exact = rules ? rules->Count() : 0;
  const int count = exact + (patterns ? patterns->Count() : 0);
  std::vector<int> decided(static_cast<size_t>(count), 0);
  for (int i = 0; windows && i < windows->Count(); ++i) {
    const TIEWindow& w = windows->Items(i);
    if (w.Loading()) continue;
    const TIEWindowList::TDecision d = windows->Decide(w, w.IsPopup());
    using By = TIEWindowList::TDecidedBy;
    const By caption = exclude ? By::exclude : By::include;
    const By pattern = exclude ? By::excludePattern : By::includePattern;
    if (d.by == caption && d.index < exact) ++decided[static_cast<size_t>(d.index)];
    if (d.by == pattern && exact + d.index < count) ++decided[static_cast<size_t>(exact + d.index)];
  }
  struct TRow {
    std::string text, kind, now;
  };
  std::vector<TRow> rows;
  for (int i = 0; i < count; ++i) {
    const bool isPattern = i >= exact;
    rows.push_back({isPattern ? patterns->Strings(i - exact) : rules->Strings(i),
                    isPattern ? Texts().RulesKindPattern : Texts().RulesKindCaption,
                    FormatMessageText(Texts().RulesDecidesNow,
                                      std::to_string(decided[static_cast<size_t>(i)]))});
  }
  if (view->Count() != count) {
    for (int i = view->Count() - 1; i >= 0; --i) view->Delete(i);
    for (int i = 0; i < count; ++i) view->Add();
  }
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    TListItem item = view->Items(i);
    const TRow& row = rows[static_cast<size_t>(i)];
    if (item.Caption() != row.text) item.SetCaption(row.text), changed = true;
    if (item.SubItem(1) != row.kind) item.SetSubItem(1, row.kind);
    if (item.SubItem(2) != row.now) item.SetSubItem(2, row.now);
  }
  if (changed) view->FitColumn(0);
}

void TFormRules::ShowRules() {
  ShowList(ExcludeView);
  ShowList(IncludeView);
  if (COtherBrowsers->Checked() != OtherBrowsers().Enabled())
    COtherBrowsers->SetChecked(OtherBrowsers().Enabled());
}

void TFormRules::AddRule(TEdit* edit, TListView* view, bool pattern) {
  TIECaptionList* rules = pattern ? PatternsOf(view) : RulesOf(view);
  if (!rules) return;
  // The caption is taken as typed: blanks at either end are kept (the settings file keeps them).
  const std::string caption = edit->Text();
  if (caption.empty()) {
    LMessage->SetCaption(Texts().RulesEmptyCaption);
  } else if (pattern && PatternTakesEverything(caption)) {
    LMessage->SetCaption(view == ExcludeView ? Texts().RulesPatternTakesEveryPopup
                                             : Texts().RulesPatternTakesEveryWindow);
  } else if (rules->IndexOf(caption) >= 0) {
    LMessage->SetCaption(pattern ? Texts().RulesDuplicatePattern : Texts().RulesDuplicateCaption);
  } else {
    const int index = rules->Add(caption) + (pattern ? RulesOf(view)->Count() : 0);
    edit->SetText("");
    LMessage->SetCaption("");
    RulesChanged();
    if (index < view->Count()) {
      for (int i = 0; i < view->Count(); ++i) view->Items(i).SetSelected(i == index);
      view->Items(index).MakeVisible();
    }
  }
}

void TFormRules::EditChange(TObject* sender) {
  const TIEWindowList* windows = windowList_ ? windowList_() : nullptr;
  auto* edit = dynamic_cast<TEdit*>(sender);
  if (!windows || !edit) return;
  const std::string text = edit->Text();
  if (text.find_first_of("*?") == std::string::npos) {
    LMessage->SetCaption("");
    return;
  }
  const std::wstring pattern = FoldCaption(TIECaptionList::RuleForm(text));
  int takes = 0;
  for (int i = 0; i < windows->Count(); ++i) {
    const TIEWindow& w = windows->Items(i);
    if (!w.Loading() && FoldedPatternMatches(pattern, w.CaptionKey().display)) ++takes;
  }
  LMessage->SetCaption(FormatMessageText(Texts().RulesPatternTakes, std::to_string(takes)));
}

void TFormRules::DeleteSelected(TListView* view) {
  TIECaptionList* rules = RulesOf(view);
  TIECaptionList* patterns = PatternsOf(view);
  if (!rules || !patterns) return;
  // Rows are the captions' entries, then the patterns'; the highest first keeps the others in
  // place.
  const int exact = rules->Count();
  bool deleted = false;
  for (int i = std::min(view->Count(), exact + patterns->Count()) - 1; i >= 0; --i) {
    if (!view->Items(i).Selected()) continue;
    if (i >= exact)
      patterns->Delete(i - exact);
    else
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

void TFormRules::BAddExcludeClick(TObject*) { AddRule(ExcludeEdit, ExcludeView, false); }
void TFormRules::BAddIncludeClick(TObject*) { AddRule(IncludeEdit, IncludeView, false); }
void TFormRules::BAddExcludePatternClick(TObject*) { AddRule(ExcludeEdit, ExcludeView, true); }
void TFormRules::BAddIncludePatternClick(TObject*) { AddRule(IncludeEdit, IncludeView, true); }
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
