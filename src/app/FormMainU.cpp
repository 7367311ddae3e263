#include "app/FormMainU.h"
#include <shellapi.h>
#include <algorithm>
#include <vector>
#include "app/BrowserEventHook.h"
#include "app/Commands.h"
#include "app/FormAboutU.h"
#include "app/FormRulesU.h"
#include "app/PassScheduler.h"
#include "app/RuleLists.h"
#include "app/Scan.h"
#include "app/SettingsFollower.h"
#include "app/SignIn.h"
#include "app/Texts.h"
#include "components/LocKeep.h"
#include "components/StatIcon.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Application.h"
#include "ui/Callback.h"
#include "ui/Exceptions.h"
#include "ui/ImageList.h"
#include "ui/IniFiles.h"
#include "ui/Menus.h"
#include "ui/Paths.h"
#include "ui/Timer.h"
#include "ui/WindowEnum.h"
#include "ui/Text.h"

#ifndef NIMBREL_HOMEPAGE_URL
#define NIMBREL_HOMEPAGE_URL ""
#endif

// The enumeration callback in ScheduledPass captures nothing and reaches the window through this
// pointer. The destructor clears it, so a null value tells that the window has gone.
TNimbrelWin* NimbrelWin = nullptr;

namespace {
TMenuItem* NewItem(TComponent* owner, const char* name, const char* caption, TNotifyEvent onClick) {
  auto* item = new TMenuItem(owner);
  item->SetName(name);
  item->SetCaption(caption);
  item->OnClick = std::move(onClick);
  return item;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         CompareStringOrdinal(Widen(text.substr(0, prefix.size())).c_str(), -1,
                              Widen(prefix).c_str(), -1, TRUE) == CSTR_EQUAL;
}
}  // namespace

// The shell's open verb also starts programs and opens local files, so this test restricts a
// target to web addresses before it is handed over.
bool IsWebAddress(const std::string& target) {
  return StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://");
}

TNimbrelWin::TNimbrelWin(TComponent* owner) : TForm(owner) {
  SetName("NimbrelWin");
  SetCaption(Texts().MainCaption);
  SetBounds(195, 110, 160, 160);
  SetBorderStyle(TBorderStyle::bsSizeToolWin);
  SetBorderIcons(true, false, false);
  SetFormStyle(TFormStyle::fsStayOnTop);
  // A few rows still show; an earlier version's smaller saved size grows to it.
  SetMinSize(kMinWidth, kMinHeight);
  SetUiFont(*this, "MS UI Gothic");
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  ListView = new TListView(this, this);
  ListView->SetName("ListView");
  ListView->SetAlign(TAlign::alClient);
  ListView->AddColumn(Texts().TitleColumn, 144);
  // The column fills the list (144 px at the design size) at every size.
  ListView->SetFillColumn(4);
  ListView->SetColumnClick(false);
  ListView->SetCheckboxes(true);
  ListView->SetMultiSelect(true);
  ListView->SetReadOnly(true);
  ListView->SetHideSelection(false);
  ListView->SetShowHint(true);
  ListView->SetTabOrder(0);
  ListView->OnChanging = [this](TObject* s, TListItem i, TItemChange c, bool& a) {
    ListViewChanging(s, i, c, a);
  };
  ListView->OnChange = [this](TObject* s, TListItem i, TItemChange c) { ListViewChange(s, i, c); };
  ListView->OnDblClick = [this](TObject* s) { ListViewDblClick(s); };
  ListView->OnInfoTip = [this](TObject* s, TListItem i, std::string& t) {
    ListViewInfoTip(s, i, t);
  };
  ListView->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { ListViewKeyDown(s, k, sh); };

  LocationKeeper = new TLocationKeeper(this);
  LocationKeeper->SetName("LocationKeeper");
  LocationKeeper->SetCheckCmdShow(false);
  LocationKeeper->SetFileName(SettingsFileName());
  LocationKeeper->SetStore(&SettingsStore());
  LocationKeeper->SetKeepPlace(TKeepPlace::kpIniFile);
  LocationKeeper->SetKeepStyle(ksBounds);
  LocationKeeper->SetProductName("Velmor");
  LocationKeeper->SetProviderName("Velmor Program Settings");
  LocationKeeper->SetSectionName("Locations");

  Scan = std::make_unique<TScan>(
      TScanLinks{[this] { return shuttingDown_ ? nullptr : WindowList.get(); },
                 [this] { return PassScheduler && PassScheduler->Ready(); },
                 [this] { return EventHook && EventHook->Installed(); },
                 [this](const TWindowUpdate& update) { SyncRow(update); },
                 [this] {
                   OfferDroppedAgain();
                   // The rules window's counts of the windows each rule decides follow the desktop.
                   if (RulesForm && RulesForm->Visible()) RulesForm->ShowRules();
                 }});

  Timer = new TTimer(this);
  Timer->SetName("Timer");
  Timer->SetInterval(500);
  Timer->OnTimer = [this](TObject* s) { TimerTimer(s); };

  Images = new TImageList(this);
  Images->SetName("Images");
  ListView->SetSmallImages(Images);

  PopupMenu = new TPopupMenu(this);
  PopupMenu->SetName("PopupMenu");
  MShow = NewItem(this, "MShow", Texts().MShow, [this](TObject* s) { MShowClick(s); });
  MShow->SetDefault(true);
  MCloseAllAds = NewItem(this, "MCloseAllAds", Texts().MCloseAllAds,
                         [this](TObject* s) { MCloseAllAdsClick(s); });
  MRules = NewItem(this, "MRules", Texts().MRules, [this](TObject* s) { MRulesClick(s); });
  N3 = NewItem(this, "N3", "-", nullptr);
  MPause = NewItem(this, "MPause", Texts().MPause, [this](TObject* s) { MPauseClick(s); });
  MLogon = NewItem(this, "MLogon", Texts().MLogon, [this](TObject* s) { MLogonClick(s); });
  N4 = NewItem(this, "N4", "-", nullptr);
  MHelp = NewItem(this, "MHelp", Texts().MHelp, nullptr);
  MSearchforHelpOn = NewItem(this, "MSearchforHelpOn", Texts().MSearchforHelpOn,
                             [this](TObject* s) { MSearchforHelpOnClick(s); });
  MHomepage =
      NewItem(this, "MHomepage", Texts().MHomepage, [this](TObject* s) { MHomepageClick(s); });
  MBugReport =
      NewItem(this, "MBugReport", Texts().MBugReport, [this](TObject* s) { MBugReportClick(s); });
  N1 = NewItem(this, "N1", "-", nullptr);
  MAbout = NewItem(this, "MAbout", Texts().MAbout, [this](TObject* s) { MAboutClick(s); });
  N2 = NewItem(this, "N2", "-", nullptr);
  MExit = NewItem(this, "MExit", Texts().MExit, [this](TObject* s) { MExitClick(s); });
  // Without a home page set for the build the item stays in its place, greyed.
  MHomepage->SetEnabled(IsWebAddress(NIMBREL_HOMEPAGE_URL));
  for (TMenuItem* item : {MSearchforHelpOn, MHomepage, MBugReport, N1, MAbout}) MHelp->Add(item);
  for (TMenuItem* item : {MShow, MCloseAllAds, MRules, N3, MPause, MLogon, N4, MHelp, N2, MExit})
    PopupMenu->Items()->Add(item);
  PopupMenu->OnPopup = [this](TObject* s) { PopupMenuPopup(s); };

  StatusIcon = new TStatusIcon(this);
  StatusIcon->SetName("StatusIcon");
  StatusIcon->SetHint(Texts().Hint);
  StatusIcon->SetRightPopupMenu(PopupMenu);
  StatusIcon->OnDblClick = [this](TObject* s) { StatusIconDblClick(s); };

  FinishLoading();
}

TNimbrelWin::~TNimbrelWin() {
  BeforeDestruction();
  if (NimbrelWin == this) NimbrelWin = nullptr;
}

void TNimbrelWin::FormCreate(TObject*) {
  WindowList = std::make_unique<TIEWindowList>();
  saveTimer_ = std::make_unique<TTimer>(nullptr);
  saveTimer_->SetEnabled(false);
  saveTimer_->SetInterval(kSaveDelayMs);
  saveTimer_->OnTimer = [this](TObject*) { SaveRules(); };
  follower_ = std::make_unique<TSettingsFollower>([] { return SettingsFileName(); });
  follower_->OnChanged = [this] { FollowSettingsFile(); };
  try {
    ReadSettingsFile(*WindowList);
    follower_->Seen(SettingsStore().Stamp());
  } catch (const EIniFileException& e) {
    // The program runs with the rules it could read (none) and keeps the file as it is; the
    // follower reads it again until it can, and its rules act then. The user is told from the
    // message loop, so that the windows are looked after meanwhile: at once, or where another
    // program holds the file (a moment, as a rule) once the retries have run for a while.
    rulesUnread_ = true;
    lastSaveFailure_ = std::string(e.what()) + "\n" + std::to_string(e.Error());
    const std::exception_ptr error = std::current_exception();
    const bool hold = TDurableFile::IsTransientError(e.Error());
    if (!hold) ReportLater(error);
    follower_->Retry([this, error, reported = !hold]() mutable {
      try {
        TakeInUnreadRules();
        follower_->Seen(SettingsStore().Stamp());
        // What the run changed meanwhile is saved now that the file can be read.
        if (rulesPending_ && saveTimer_ && !rulesWritten_) {
          saveTimer_->SetInterval(kSaveDelayMs);
          saveTimer_->SetEnabled(true);
        }
        return true;
      } catch (const EIniFileException&) {
        if (!reported && follower_->RetriedFor() >= TSettingsFollower::kSteadyRetryMs) {
          reported = true;
          ReportLater(error);
        }
        return false;
      }
    });
  }
  Images->ResInstLoad(GetModuleHandleW(nullptr), "IMAGES", RGB(255, 0, 255));
  StartScheduledPasses();
  SetCommandWindow(Handle(), true);
}

void TNimbrelWin::ReportLostBytes() {
  if (!SettingsStore().TakeLostBytes() || lostBytesReported_) return;
  lostBytesReported_ = true;
  Application().ShowMessageBox(FormatMessageText(Texts().SettingsReencoded, SettingsFileName()),
                               Texts().ApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

void TNimbrelWin::ReportLater(std::exception_ptr error) {
  reportTimer_ = std::make_unique<TTimer>(nullptr);
  reportTimer_->SetInterval(1);
  reportTimer_->OnTimer = [this, error](TObject*) {
    reportTimer_->SetEnabled(false);
    std::rethrow_exception(error);
  };
}

void TNimbrelWin::FormDestroy(TObject*) {
  BeginShutdown();
  if (!WindowList) return;
  WriteRulesOnce();
  saveTimer_.reset();
  reportTimer_.reset();
  follower_.reset();
  WindowList.reset();
}

void TNimbrelWin::BeginShutdown() {
  shuttingDown_ = true;
  if (follower_) follower_->Stop();
  if (HandleAllocated()) SetCommandWindow(Handle(), false);
  Timer->SetEnabled(false);
  if (Scan) Scan->Stop();
  StopScheduledPasses();
}

void TNimbrelWin::WriteRulesOnce() {
  if (rulesWritten_ || !WindowList) return;
  rulesWritten_ = true;
  if (saveTimer_) saveTimer_->SetEnabled(false);
  // The keepers of the windows that still exist write into the same update as the rules; their
  // windows' destruction writes nothing more.
  std::vector<TLocationKeeper*> keepers;
  if (LocationKeeper->Enabled() && HandleAllocated()) keepers.push_back(LocationKeeper);
  if (RulesForm && RulesForm->LocationKeeper->Enabled() && RulesForm->HandleAllocated())
    keepers.push_back(RulesForm->LocationKeeper);
  // A settings file that cannot be written is reported whatever was shown before, and every
  // suppressed window is still put back.
  for (;;) {
    TIniFile& file = SettingsStore();
    // The end waits out another program's hold, for a bounded time in all.
    file.SetRetryTime(TIniFile::kRetryMs);
    try {
      file.BeginUpdate();
      try {
        if (rulesPending_) {
          TakeInUnreadRules();
          WriteRuleLists(*WindowList);
        }
        for (TLocationKeeper* keeper : keepers) keeper->SaveLocation();
      } catch (...) {
        file.CancelUpdate();
        throw;
      }
      file.EndUpdate();
      rulesPending_ = false;
      break;
    } catch (const EIniFileException& e) {
      if (!RetryAfter(e)) break;
    } catch (...) {
      HandleCurrentException();
      break;
    }
  }
  for (TLocationKeeper* keeper : keepers) keeper->SetEnabled(false);
}

bool TNimbrelWin::RetryAfter(const EIniFileException& error) {
  return Application().ShowMessageBox(FormatMessageText(Texts().ExitSaveFailed, error.Detail()),
                                      Texts().ApplicationTitle,
                                      MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY;
}

// To be called after an edit of either rule list: it marks the rules as unsaved and brings both
// the rows and the open rules form up to date.
void TNimbrelWin::RulesChanged() {
  rulesPending_ = true;
  // Once the exit has saved the rules, nothing is scheduled any more; a failed save already
  // waiting for its next try keeps its time.
  if (!rulesWritten_ && saveTimer_ && !saveTimer_->Enabled()) {
    saveTimer_->SetInterval(kSaveDelayMs);
    saveTimer_->SetEnabled(true);
  }
  RefreshView();
  if (RulesForm) RulesForm->ShowRules();
}

void TNimbrelWin::SetOtherBrowsers(bool watched) {
  if (OtherBrowsers().Enabled() == watched || shuttingDown_) return;
  OtherBrowsers().SetEnabled(watched);
  if (!watched && WindowList) WindowList->DropOtherBrowsers();
  RulesChanged();
}

void TNimbrelWin::TakeInUnreadRules() {
  if (!rulesUnread_) return;
  TIEWindowList stored;
  ReadRuleLists(stored);
  rulesUnread_ = false;
  const auto runs = RuleListsOf(*WindowList), files = RuleListsOf(stored);
  for (size_t i = 0; i < runs.size(); ++i) {
    TIECaptionList& run = *runs[i];
    TIECaptionList& file = *files[i];
    for (int j = 0; j < run.Count(); ++j)
      if (file.IndexOf(run.Strings(j)) < 0) file.Add(run.Strings(j));
    run.Clear();
    for (int j = 0; j < file.Count(); ++j) run.Add(file.Strings(j));
  }
  RefreshView();
  if (RulesForm) RulesForm->ShowRules();
}

void TNimbrelWin::SaveRules() {
  if (saveTimer_) saveTimer_->SetEnabled(false);
  if (!rulesPending_ || !WindowList) return;
  rulesPending_ = false;
  try {
    TakeInUnreadRules();
    const bool merged = WriteRuleLists(*WindowList, 0);
    if (follower_) follower_->Seen(SettingsStore().Stamp());
    lastSaveFailure_.clear();
    retryDelayMs_ = 0;
    ReportLostBytes();
    if (merged) {
      RefreshView();
      if (RulesForm) RulesForm->ShowRules();
    }
  } catch (const EIniFileException& e) {
    rulesPending_ = true;
    const unsigned long now = GetTickCount();
    if (retryDelayMs_ == 0) failingSince_ = now;  // the first failure since the last success
    // Another program's hold is a moment: tried again soon, and reported only once it lasts.
    const bool moment =
        TDurableFile::IsTransientError(e.Error()) && now - failingSince_ < TIniFile::kRetryMs;
    if (moment)
      retryDelayMs_ = kHoldRetryMs;
    else
      retryDelayMs_ = retryDelayMs_ >= kFirstRetryMs ? std::min(2 * retryDelayMs_, kLastRetryMs)
                                                     : kFirstRetryMs;
    if (saveTimer_ && !rulesWritten_) {
      saveTimer_->SetInterval(retryDelayMs_);
      saveTimer_->SetEnabled(true);
    }
    if (moment) return;
    const std::string cause = std::string(e.what()) + "\n" + std::to_string(e.Error());
    if (cause == lastSaveFailure_) return;
    lastSaveFailure_ = cause;
    throw;
  }
}

void TNimbrelWin::FollowSettingsFile() {
  if (shuttingDown_ || rulesWritten_ || rulesUnread_ || !WindowList) return;
  if (rulesPending_) {
    SaveRules();
    return;
  }
  // Today's browsers as the file has them now: off, or other programs, their windows are dropped
  // (those still watched are taken up again by the next scan).
  const bool watched = OtherBrowsers().Enabled();
  const std::vector<std::string> programs = OtherBrowsers().Programs();
  TIEWindowList stored;
  try {
    ReadSettingsFile(stored);
  } catch (const EIniFileException&) {
    return;  // held for a moment, or gone unreadable: the next check sees it again
  }
  follower_->Seen(SettingsStore().Stamp());
  bool same = true;
  if (OtherBrowsers().Enabled() != watched || OtherBrowsers().Programs() != programs) {
    same = false;
    WindowList->DropOtherBrowsers();
  }
  // Every list as the file has it now: the captions and the patterns.
  const auto runs = RuleListsOf(*WindowList), files = RuleListsOf(stored);
  for (size_t i = 0; i < runs.size(); ++i) {
    TIECaptionList& run = *runs[i];
    const TIECaptionList& file = *files[i];
    if (run.Count() == file.Count()) {
      bool equal = true;
      for (int j = 0; equal && j < run.Count(); ++j) equal = run.Strings(j) == file.Strings(j);
      if (equal) continue;
    }
    same = false;
    run.Clear();
    for (int j = 0; j < file.Count(); ++j) run.Add(file.Strings(j));
  }
  if (same) return;
  RefreshView();
  if (RulesForm) RulesForm->ShowRules();
}

void TNimbrelWin::EndSession() {
  // No pass may suppress a window again once it has been put back.
  BeginShutdown();
  // The windows come back and the icon goes before the writes: their error box may wait until
  // the session's end gives up on the program.
  // As at the exit, a title write that a busy browser has not taken yet is waited for, bounded.
  if (WindowList) WindowList->RestoreAll();
  StatusIcon->SetVisible(false);
  WriteRulesOnce();
}

// Closing only hides the window; the program goes on behind its status icon, and MExitClick is
// what ends it.
void TNimbrelWin::FormClose(TObject*, TCloseAction& action) {
  action = TCloseAction::caNone;
  Hide();
}

void TNimbrelWin::TimerTimer(TObject*) { ScheduledPass(); }

void TNimbrelWin::StartScheduledPasses() {
  PassScheduler = std::make_unique<TPassScheduler>([this](HWND window) { WindowPass(window); });
  EventHook = std::make_unique<TBrowserEventHook>(
      [this](HWND window) { PassScheduler->Request(window); },
      [this](HWND window) { return WindowList && WindowList->Tracks(window); });
  // The events report a toolbar host shown: the tick need not look for one each time.
  if (WindowList) WindowList->SetHostLookupEvery(EventHook->Installed() ? kHostLookupEvery : 1);
}

void TNimbrelWin::StopScheduledPasses() {
  EventHook.reset();
  PassScheduler.reset();
  if (WindowList) WindowList->SetHostLookupEvery(1);
}

void TNimbrelWin::ScheduledPass() {
  if (Scan) Scan->Tick();
}

bool TNimbrelWin::TickRunning() const { return Scan && Scan->Running(); }

unsigned long TNimbrelWin::TickPassesDone() const { return Scan ? Scan->PassesDone() : 0; }

void TNimbrelWin::WindowPass(HWND handle) {
  if (!WindowList || shuttingDown_) return;
  SyncRow(WindowList->UpdateWindow(handle));
  OfferDroppedAgain();
}

void TNimbrelWin::SyncRow(const TWindowUpdate& update) {
  if (!WindowList) return;
  // Rows and entries go index for index: a dropped entry's row goes (the rows after it move up
  // with the entries), and a new entry's row is added at the end.
  if (update.dropped >= 0 && ListView->Count() == WindowList->Count() + 1)
    DeleteRow(update.dropped);
  if (update.index >= 0 && update.index < WindowList->Count()) {
    if (update.added && ListView->Count() == update.index) ListView->Add();
    if (ListView->Count() == WindowList->Count())
      UpdateItem(ListView->Items(update.index), &WindowList->Items(update.index));
  }
  if (!WindowList) return;
  // A nested refresh (from a row's change handler) may have changed the list meanwhile.
  if (ListView->Count() != WindowList->Count()) RefreshRows();
}

void TNimbrelWin::OfferDroppedAgain() {
  if (!WindowList) return;
  for (HWND handle : WindowList->TakeDropped())
    if (PassScheduler && IsWindow(handle)) PassScheduler->Request(handle);
}

void TNimbrelWin::UpdateWindowList() {
  WindowList->Update();
  OfferDroppedAgain();
}

// Tells whether an entry remembered earlier still stands at its index. The expected pointer is
// only compared, never followed, so it may belong to a window that has been dropped in the
// meantime.
TIEWindow* TNimbrelWin::TrackedWindowAt(int index, TIEWindow* expected) const {
  if (!WindowList || !expected || index < 0 || index >= WindowList->Count()) return nullptr;
  if (index >= ListView->Count()) return nullptr;
  TIEWindow* window = &WindowList->Items(index);
  return window == expected ? window : nullptr;
}

// A change handler may start another refresh while this one is writing rows; both work only
// with the window list's current count and entries, so the interrupted one carries on safely.
void TNimbrelWin::RefreshView() {
  if (!WindowList || shuttingDown_) return;
  UpdateWindowList();
  RefreshRows();
}

void TNimbrelWin::RefreshRows() {
  if (!WindowList || shuttingDown_) return;
  for (int i = 0; i < WindowList->Count(); ++i) {
    TIEWindow* window = &WindowList->Items(i);
    UpdateItem(i < ListView->Count() ? ListView->Items(i) : ListView->Add(), window);
  }
  for (int i = ListView->Count() - 1; i >= WindowList->Count(); --i) DeleteRow(i);
}

void TNimbrelWin::UpdateItem(TListItem item, TIEWindow* w) {
  const int index = item.Index();
  // While paused no window is suppressed: the row shows what the rules say, so that its check
  // box still edits them.
  const bool suppressed =
      !w->Loading() && (WindowList->Paused() ? WindowList->RulesSuppress(*w) : w->Suppressed());
  TRowShown shown{w, w->Loading(), suppressed, w->IsPopup(),
                  w->Loading() ? std::string() : w->DisplayCaption()};
  if (index < 0) return;
  const size_t row = static_cast<size_t>(index);
  if (row < rowsShown_.size() && rowsShown_[row] == shown) return;
  // Every write below may run the change handlers, which may refresh and drop this window.
  auto stillTracked = [&] { return TrackedWindowAt(index, w) != nullptr; };
  auto remember = [&] {
    if (rowsShown_.size() <= row) rowsShown_.resize(row + 1);
    rowsShown_[row] = std::move(shown);
  };
  item.SetData(w);
  if (w->Loading()) {
    if (item.Caption() != Texts().LoadingRow) item.SetCaption(Texts().LoadingRow);
    if (!stillTracked()) return;
    if (item.Checked()) item.SetChecked(false);
    if (!stillTracked()) return;
    if (item.ImageIndex() != piLoading) item.SetImageIndex(piLoading);
    if (stillTracked()) remember();
    return;
  }
  const std::string& caption = shown.caption;
  if (item.Caption() != caption) item.SetCaption(caption);
  if (!stillTracked()) return;
  if (item.Checked() != suppressed) {
    // The check box follows the window's state here; the change handler takes only the user's
    // clicks for decisions.
    const bool outer = writingCheckBox_;
    writingCheckBox_ = true;
    item.SetChecked(suppressed);
    writingCheckBox_ = outer;
  }
  if (!stillTracked()) return;
  // The kind the pass has just decided by; the row does not look again.
  const int picture = w->IsPopup() ? (suppressed ? piPopupSuppressed : piPopupLetThrough)
                                   : (suppressed ? piOrdinarySuppressed : piOrdinary);
  if (item.ImageIndex() != picture) item.SetImageIndex(picture);
  if (stillTracked()) remember();
}

void TNimbrelWin::DeleteRow(int index) {
  ListView->Delete(index);
  if (index >= 0 && static_cast<size_t>(index) < rowsShown_.size())
    rowsShown_.erase(rowsShown_.begin() + index);
}

// Runs before a change and notes the check box's state for ListViewChange, which compares it with
// the state afterwards. That is how changes of selection, caption or picture are told from a click
// on the box. No change is refused.
void TNimbrelWin::ListViewChanging(TObject*, TListItem item, TItemChange, bool& allowChange) {
  CheckedBeforeChange = item.Checked();
  allowChange = true;
}

void TNimbrelWin::ListViewChange(TObject*, TListItem item, TItemChange) {
  // A change from outside (the user's click) leaves the row as the next refresh must see it anew.
  const int row = item.Index();
  if (row >= 0 && static_cast<size_t>(row) < rowsShown_.size()) rowsShown_[row] = TRowShown{};
  if (!item.Data() || writingCheckBox_ || shuttingDown_) return;
  const bool checked = item.Checked();
  if (checked == CheckedBeforeChange) return;
  TIEWindow* w = TrackedWindowAt(item.Index(), static_cast<TIEWindow*>(item.Data()));
  if (!w) return;
  if (w->Loading()) {
    item.SetChecked(false);
    return;
  }
  const std::string caption = w->DisplayCaption();
  const bool popup = w->CheckPopup();
  // On asks for suppression: a pop-up loses its exemption, an ordinary window gains a rule. Then,
  // only where a pattern still decides the other way, the caption goes into the other list,
  // whose exact captions beat the patterns.
  TIECaptionList& rules = popup ? WindowList->ExcludeList() : WindowList->IncludeList();
  TIECaptionList& other = popup ? WindowList->IncludeList() : WindowList->ExcludeList();
  const TCaptionKey& key = w->CaptionKey();
  const bool wantInList = popup ? !checked : checked;
  bool edited = false;
  if (wantInList && rules.Match(key) < 0) {
    rules.Add(caption);
    edited = true;
  } else if (!wantInList) {
    // Every entry that takes this window goes: its equals, and a rule an earlier version stored
    // of it.
    for (int i = rules.Count() - 1; i >= 0; --i) {
      if (rules.Folded(i) != key.display && rules.Folded(i) != key.legacy) continue;
      rules.Delete(i);
      edited = true;
    }
  }
  if (WindowList->Decide(*w, popup).suppress != checked) {
    other.Add(caption);
    edited = true;
  }
  if (edited) RulesChanged();
}

void TNimbrelWin::ListViewKeyDown(TObject*, WORD& key, TShiftState) {
  if (!WindowList || shuttingDown_) return;
  if (key == VK_RETURN) {
    ListViewDblClick(ListView);
  } else if (key == VK_DELETE) {
    // Goes from the last row down, so that an entry removed by closing does not shift those still
    // to be visited. The index is tested each time because the window list may have become shorter
    // than the rows.
    for (int i = ListView->Count() - 1; i >= 0; --i)
      if (i < WindowList->Count() && ListView->Items(i).Selected()) WindowList->CloseWindow(i);
    RefreshView();
  }
}

void TNimbrelWin::ListViewDblClick(TObject*) {
  if (!WindowList || shuttingDown_ || ListView->SelCount() != 1) return;
  const int index = ListView->Selected();
  if (index >= 0 && index < WindowList->Count()) WindowList->Items(index).Activate();
}

void TNimbrelWin::ListViewInfoTip(TObject*, TListItem item, std::string& tip) {
  tip = RowTip(item.Index());
}

namespace {
// Why the window is treated as it is, for the second line of its row's tip.
std::string TreatmentReason(const TIEWindowList& windows, const TIEWindow& w) {
  if (w.Loading()) return Texts().TipLoading;
  if (w.OutOfReach()) return Texts().UnmovableTip;
  const bool popup = w.IsPopup();
  const TIEWindowList::TDecision d = windows.Decide(w, popup);
  // The rules would push this window away: it is on screen only because of the pause.
  if (windows.Paused() && d.suppress) return Texts().PausedTip;
  const auto named = [&](const char* text, const TIECaptionList& list) {
    return FormatMessageText(text, list.Strings(d.index));
  };
  using By = TIEWindowList::TDecidedBy;
  switch (d.by) {
    case By::exclude:
      return named(Texts().TipLetThroughByRule, windows.ExcludeList());
    case By::include:
      return named(Texts().TipPushedByRule, windows.IncludeList());
    case By::excludePattern:
      return named(Texts().TipLetThroughByPattern, windows.ExcludePatterns());
    case By::includePattern:
      return named(Texts().TipPushedByPattern, windows.IncludePatterns());
    case By::kind:
      break;
  }
  return popup ? Texts().TipPopup : Texts().TipOrdinary;
}
}  // namespace

std::string TNimbrelWin::RowTip(int row) const {
  if (row < 0 || row >= ListView->Count()) return std::string();
  TListItem item = ListView->Items(row);
  const TIEWindow* w = TrackedWindowAt(row, static_cast<TIEWindow*>(item.Data()));
  if (!w || !WindowList) return item.Caption();
  return item.Caption() + "\n" + TreatmentReason(*WindowList, *w);
}

void TNimbrelWin::StatusIconDblClick(TObject*) { MShowClick(MShow); }

void TNimbrelWin::MShowClick(TObject*) {
  if (shuttingDown_) return;
  Show();
  BringToFront();
}

void TNimbrelWin::MCloseAllAdsClick(TObject*) {
  if (!WindowList || shuttingDown_) return;
  for (int i = WindowList->Count() - 1; i >= 0; --i) {
    // Closing may shorten the list by more than one entry. If it falls from five to three at i =
    // 4, index 3 is passed over and the loop goes on with 2.
    if (i >= WindowList->Count()) continue;
    TIEWindow& window = WindowList->Items(i);
    if (window.Decidable() && window.CheckPopup()) WindowList->CloseWindow(i);
  }
  RefreshView();
}

void TNimbrelWin::MRulesClick(TObject*) {
  if (shuttingDown_) return;
  if (!RulesForm) {
    RulesForm = new TFormRules(this, [this] { return WindowList.get(); });
    RulesForm->OnRulesChanged = [this](TObject*) { RulesChanged(); };
    RulesForm->OnOtherBrowsersChanged = [this](bool watched) { SetOtherBrowsers(watched); };
  }
  RulesForm->ShowRules();
  RulesForm->BringToFront();
}

void TNimbrelWin::MPauseClick(TObject*) {
  if (WindowList) SetPaused(!WindowList->Paused());
}

void TNimbrelWin::SetPaused(bool paused) {
  if (!WindowList || shuttingDown_ || WindowList->Paused() == paused) return;
  WindowList->SetPaused(paused);
  MPause->SetChecked(paused);
  StatusIcon->SetDimmed(paused);
  StatusIcon->SetHint(paused ? Texts().PausedHint : Texts().Hint);
  SetCaption(paused ? Texts().PausedCaption : Texts().MainCaption);
  // Paused, every suppressed window is put back now; resumed, the rules apply now.
  RefreshView();
}

void TNimbrelWin::MLogonClick(TObject*) {
  SetStartAtSignIn(!StartsAtSignIn());
  // The mark is read back, not assumed, so it shows the real state even if the setting could not
  // be changed.
  MLogon->SetChecked(StartsAtSignIn());
}

// The checkable items show the state of the moment the menu opens.
void TNimbrelWin::PopupMenuPopup(TObject*) {
  MPause->SetChecked(WindowList && WindowList->Paused());
  MLogon->SetChecked(StartsAtSignIn());
}

namespace {
// The system error that ShellExecuteW's result stands for (its results up to 32 are the old
// WinExec codes, some of them error codes already).
unsigned long ShellExecuteError(INT_PTR result) {
  switch (result) {
    case 0:
      return ERROR_OUTOFMEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      return static_cast<unsigned long>(result);
  }
}

INT_PTR Open(HWND owner, const wchar_t* file, const std::wstring& parameters) {
  return reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, L"open", file, parameters.c_str(), L"", SW_SHOW));
}
}  // namespace

bool TNimbrelWin::OpenDocument(const std::string& target, bool textFile) {
  INT_PTR result = Open(Handle(), Widen(target).c_str(), L"");
  // A text file with no program registered for it opens in Notepad.
  if (textFile && (result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE)) {
    const INT_PTR notepad = Open(Handle(), L"notepad.exe", L"\"" + Widen(target) + L"\"");
    if (notepad > 32) result = notepad;
  }
  if (result > 32) return true;
  Application().ShowMessageBox(FormatMessageText(Texts().OpenFailed, target) + "\n\n" +
                                   SystemErrorText(ShellExecuteError(result)),
                               Texts().ApplicationTitle, MB_OK | MB_ICONERROR);
  return false;
}

void TNimbrelWin::MSearchforHelpOnClick(TObject*) {
  OpenDocument(ExecutableDirectory() + Texts().ReadmeFile, true);
}

void TNimbrelWin::MHomepageClick(TObject*) {
  const std::string address = NIMBREL_HOMEPAGE_URL;
  if (IsWebAddress(address)) OpenDocument(address);
}

void TNimbrelWin::MBugReportClick(TObject*) {
  OpenDocument(ExecutableDirectory() + Texts().BugReportFile);
}

void TNimbrelWin::MAboutClick(TObject*) {
  if (shuttingDown_) return;
  // A new box is made for each call and released only after the modal loop has ended.
  auto* about = new TFormAbout(this);
  about->ShowModal();
  about->Release();
}

void TNimbrelWin::MExitClick(TObject*) { Application().Terminate(); }

void TNimbrelWin::RunCommand(TCommand command) {
  if (shuttingDown_) return;
  switch (command) {
    case TCommand::show:
      MShowClick(MShow);
      break;
    case TCommand::rules:
      MRulesClick(MRules);
      break;
    case TCommand::pause:
      SetPaused(true);
      break;
    case TCommand::resume:
      SetPaused(false);
      break;
    case TCommand::exit:
      MExitClick(MExit);
      break;
    case TCommand::none:
      break;
  }
}

LRESULT TNimbrelWin::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const TCommand command = CommandFromCopyData(reinterpret_cast<COPYDATASTRUCT*>(lParam));
    if (command == TCommand::none || shuttingDown_) return FALSE;
    // The command waits here, not in the message: a message posted by anyone else finds none.
    pendingCommands_.push_back(command);
    if (pendingCommands_.size() == 1) PostMessageW(Handle(), kCommandMessage, 0, 0);
    return TRUE;
  }
  if (message == kCommandMessage) {
    std::vector<TCommand> commands;
    commands.swap(pendingCommands_);
    for (TCommand command : commands) RunCommand(command);
    return 0;
  }
  return TForm::WndProc(message, wParam, lParam);
}
