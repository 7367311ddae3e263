#include "app/FormRulesU.h"
#include "app/RuleLists.h"
#include <algorithm>
#include <vector>
#include "app/Texts.h"
#include "components/LocKeep.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Callback.h"
#include "ui/Exceptions.h"
#include "ui/IniFiles.h"
#include "ui/Text.h"

namespace {
// The layout at 96 DPI: margins, a heading's line, a row of an edit box and buttons.
constexpr int kMargin = 8, kHeading = 16, kRow = 23, kGap = 4, kBlockGap = 10, kButton = 75;
// A pattern button says more than the others do.
constexpr int kPatternButton = 100;
// The smallest outer size: every control keeps room, a list a few rows high.
constexpr int kMinWidth = 380, kMinHeight = 330;

// Empty, or nothing but white space (blanks, tabs, the ideographic space...): no caption.
bool OnlyBlanks(const std::string& caption) {
  const std::wstring text = Widen(caption);
  if (text.empty()) return true;
  std::vector<WORD> types(text.size());
  if (!GetStringTypeW(CT_CTYPE1, text.data(), static_cast<int>(text.size()), types.data()))
    return false;
  return std::all_of(types.begin(), types.end(), [](WORD t) { return (t & C1_SPACE) != 0; });
}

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
  SetMinSize(kMinWidth, kMinHeight);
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
  BDeleteExclude->SetTabOrder(4);

  LExclude->SetFocusControl(ExcludeView);
  LInclude = new TLabel(this, this);
  LInclude->SetName("LInclude");
  LInclude->SetCaption(Texts().RulesLInclude);
  IncludeView = NewRuleView(this, "IncludeView");
  IncludeView->SetTabOrder(5);
  IncludeEdit = new TEdit(this, this);
  IncludeEdit->SetName("IncludeEdit");
  IncludeEdit->SetTabOrder(6);
  IncludeEdit->OnEnter = [this](TObject* s) { IncludeEditEnter(s); };
  BAddInclude = NewButton(this, "BAddInclude", Texts().RulesBAddInclude,
                          [this](TObject* s) { BAddIncludeClick(s); });
  BAddInclude->SetTabOrder(7);
  BDeleteInclude = NewButton(this, "BDeleteInclude", Texts().RulesBDeleteInclude,
                             [this](TObject* s) { BDeleteIncludeClick(s); });
  BDeleteInclude->SetTabOrder(9);

  LMessage = new TLabel(this, this);
  LMessage->SetName("LMessage");
  BClose = NewButton(this, "BClose", Texts().RulesBClose, [this](TObject* s) { BCloseClick(s); });
  BClose->SetCancel(true);
  BClose->SetTabOrder(11);
  BAddExcludePattern = NewButton(this, "BAddExcludePattern", Texts().RulesBAddExcludePattern,
                                 [this](TObject* s) { BAddExcludePatternClick(s); });
  BAddIncludePattern = NewButton(this, "BAddIncludePattern", Texts().RulesBAddIncludePattern,
                                 [this](TObject* s) { BAddIncludePatternClick(s); });
  // In the tab order each pattern button comes after its list's 追加.
  BAddExcludePattern->SetTabOrder(3);
  BAddIncludePattern->SetTabOrder(8);
  for (TEdit* edit : {ExcludeEdit, IncludeEdit})
    edit->OnChange = [this](TObject* s) { EditChange(s); };
  COtherBrowsers = new TCheckBox(this, this);
  COtherBrowsers->SetName("COtherBrowsers");
  COtherBrowsers->SetCaption(Texts().RulesOtherBrowsers);
  COtherBrowsers->SetTabOrder(10);
  COtherBrowsers->OnClick = [this](TObject* s) { COtherBrowsersClick(s); };
  LInclude->SetFocusControl(IncludeView);
  // The window opens ready for a caption to be typed.
  SetActiveControl(ExcludeEdit);

  FinishLoading();
  Layout();
}

// Called from this destructor because the object is still a whole TFormRules here; by the time the
// base destructor runs, the members of this class are gone.
TFormRules::~TFormRules() { BeforeDestruction(); }

// Hiding leaves the object alive, so the main window's RulesForm pointer stays valid and the
// controls keep their contents.
void TFormRules::FormClose(TObject*, TCloseAction& action) { action = TCloseAction::caHide; }

void TFormRules::FormResize(TObject*) { Layout(); }

// The window is a column of lines from top to bottom, each a row of controls from left to right;
// a control of width 0 takes the width the others leave, and a line of height 0 (a list) its
// share of the height the other lines leave. A label stands centred in its line at its text's
// size. The last line keeps to the bottom. Every size is at 96 DPI, scaled to the window's. A new
// control joins by a cell in a line, or by a line.
void TFormRules::Layout() {
  if (!COtherBrowsers) return;  // the description is still running
  struct TCell {
    TWinControl* control;
    int width;
  };
  struct TLine {
    int height;
    std::vector<TCell> cells;
    int gapAfter;
  };
  const std::vector<TLine> lines{
      {kHeading, {{LExclude, 0}}, 0},
      {0, {{ExcludeView, 0}}, kGap},
      {kRow,
       {{ExcludeEdit, 0},
        {BAddExclude, kButton},
        {BAddExcludePattern, kPatternButton},
        {BDeleteExclude, kButton}},
       kBlockGap},
      {kHeading, {{LInclude, 0}}, 0},
      {0, {{IncludeView, 0}}, kGap},
      {kRow,
       {{IncludeEdit, 0},
        {BAddInclude, kButton},
        {BAddIncludePattern, kPatternButton},
        {BDeleteInclude, kButton}},
       kBlockGap},
      {kRow, {{COtherBrowsers, 0}}, kGap},
      {kRow, {{LMessage, 0}, {BClose, kButton}}, 0},
  };
  const int width = ClientWidth(), height = ClientHeight();
  const int margin = Scaled(kMargin), gap = Scaled(kGap);
  int fixed = 2 * margin, shares = 0;
  for (const TLine& line : lines) {
    fixed += Scaled(line.height) + (&line == &lines.back() ? 0 : Scaled(line.gapAfter));
    if (line.height == 0) ++shares;
  }
  const int share = shares ? std::max(0, (height - fixed) / shares) : 0;
  int top = margin;
  for (const TLine& line : lines) {
    const int lineHeight = line.height ? Scaled(line.height) : share;
    if (&line == &lines.back()) top = std::max(top, height - margin - lineHeight);
    int rest = width - 2 * margin - gap * static_cast<int>(line.cells.size() - 1);
    for (const TCell& cell : line.cells) rest -= Scaled(cell.width);
    int left = margin;
    for (const TCell& cell : line.cells) {
      const int cellWidth = cell.width ? Scaled(cell.width) : std::max(0, rest);
      if (auto* label = dynamic_cast<TLabel*>(cell.control)) {
        label->SetBounds(left, top, 0, 0);
        RECT own{};
        GetWindowRect(label->Handle(), &own);
        label->SetBounds(left, top + (lineHeight - (own.bottom - own.top)) / 2, 0, 0);
      } else {
        cell.control->SetBounds(left, top, cellWidth, lineHeight);
      }
      left += cellWidth + gap;
    }
    top += lineHeight + Scaled(line.gapAfter);
  }
  ExcludeView->FitColumn(0);
  IncludeView->FitColumn(0);
  // Windows moves the controls' old pictures along with them: every control draws itself anew.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

TIEWindowList* TFormRules::Windows() const { return windowList_ ? windowList_() : nullptr; }

TIECaptionList* TFormRules::RulesOf(const TListView* view) const {
  TIEWindowList* windows = Windows();
  if (!windows) return nullptr;
  return view == ExcludeView ? &windows->ExcludeList() : &windows->IncludeList();
}

TIECaptionList* TFormRules::PatternsOf(const TListView* view) const {
  TIEWindowList* windows = Windows();
  if (!windows) return nullptr;
  return view == ExcludeView ? &windows->ExcludePatterns() : &windows->IncludePatterns();
}

void TFormRules::ShowList(TListView* view, const std::vector<TIEWindowList::TDecision>& decisions) {
  const TIECaptionList* rules = RulesOf(view);
  const TIECaptionList* patterns = PatternsOf(view);
  // How many open windows each rule decides now: what the one decision says of every settled
  // window.
  const bool exclude = view == ExcludeView;
  const int exact = rules ? rules->Count() : 0;
  const int count = exact + (patterns ? patterns->Count() : 0);
  std::vector<int> decided(static_cast<size_t>(count), 0);
  using By = TIEWindowList::TDecidedBy;
  const By caption = exclude ? By::exclude : By::include;
  const By pattern = exclude ? By::excludePattern : By::includePattern;
  for (const TIEWindowList::TDecision& d : decisions) {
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
  // Each settled window is decided once for both lists (the timer's passes end here while the
  // window shows).
  std::vector<TIEWindowList::TDecision> decisions;
  if (const TIEWindowList* windows = Windows()) {
    decisions.reserve(static_cast<size_t>(windows->Count()));
    for (int i = 0; i < windows->Count(); ++i) {
      const TIEWindow& w = windows->Items(i);
      if (!w.Loading()) decisions.push_back(windows->Decide(w, w.IsPopup()));
    }
  }
  ShowList(ExcludeView, decisions);
  ShowList(IncludeView, decisions);
  if (COtherBrowsers->Checked() != OtherBrowsers().Enabled())
    COtherBrowsers->SetChecked(OtherBrowsers().Enabled());
}

void TFormRules::AddRule(TEdit* edit, TListView* view, bool pattern) {
  TIECaptionList* rules = pattern ? PatternsOf(view) : RulesOf(view);
  if (!rules) return;
  // The caption is taken as typed: blanks at either end are kept (the settings file keeps them).
  const std::string caption = edit->Text();
  if (OnlyBlanks(caption)) {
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
  const TIEWindowList* windows = Windows();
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

// Makes Enter add to the list whose edit box was entered last. The other button gives up the
// default first, so that the two are not default together.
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

// The shift state is not looked at, so Delete works the same with Shift or Ctrl held.
void TFormRules::ViewKeyDown(TObject* sender, WORD& key, TShiftState) {
  auto* view = dynamic_cast<TListView*>(sender);
  if (key == VK_DELETE && view) DeleteSelected(view);
}

void TFormRules::ViewInfoTip(TObject*, TListItem item, std::string& tip) { tip = item.Caption(); }

void TFormRules::BCloseClick(TObject*) { Close(); }

void TFormRules::COtherBrowsersClick(TObject*) {
  if (OnOtherBrowsersChanged) OnOtherBrowsersChanged(COtherBrowsers->Checked());
}
