#include "tracking/IEWindowList.h"
#include "tracking/ParallelTitleWrites.h"
#include <algorithm>
#include "tracking/LeftoverRepair.h"
#include "tracking/WindowRequests.h"
#include "ui/Exceptions.h"
#include "ui/Language.h"

// --- TIEWindowList -----------------------------------------------------------------------

TIEWindowList::TIEWindowList()
    : excludeList_(std::make_unique<TIECaptionList>()),
      includeList_(std::make_unique<TIECaptionList>()),
      excludePatterns_(std::make_unique<TIEPatternList>()),
      includePatterns_(std::make_unique<TIEPatternList>()) {}

TIEWindowList::~TIEWindowList() {
  RestoreAll();
  excludeList_.reset();
  includeList_.reset();
  excludePatterns_.reset();
  includePatterns_.reset();
  windows_.clear();
  departed_.clear();
}

void TIEWindowList::RestoreAll() {
  // Every window is put back first: those requests are queued to the browsers and wait for
  // nothing. Then the titles are written side by side, so that a browser busy for a moment, or
  // many browser windows, do not make the others wait in turn. (A title written while the
  // put-backs are still being queued waits behind them at the browser and misses its bound more
  // often, for no sooner end.)
  std::vector<TIEWindow*> writing;
  std::vector<TTitleToWrite> writes;
  for (const auto& window : windows_) {
    if (!window->Suppressed()) continue;
    if (std::optional<std::wstring> text = window->RestoreLeavingTitle()) {
      writing.push_back(window.get());
      writes.push_back({window->Handle(), std::move(*text)});
    }
  }
  const std::vector<bool> written = WriteTitlesSideBySide(writes);
  for (size_t i = 0; i < writing.size(); ++i) writing[i]->TitleWritten(written[i]);
  // A browser busy for a moment lets a title write time out, and one that was cancelled would
  // leave our mark in its title. Each is asked again once its window answers, within one bound
  // for all of them (on the real clock: the run is ending), so a hung browser cannot hold the
  // end longer than that; what is still pending then is left to the next run's repair. The bound
  // is looked at before each window, and in each sweep a busy browser costs one send's bound
  // however many windows it has (see TBusyThreadScope).
  const DWORD start = GetTickCount();
  auto over = [start] { return GetTickCount() - start >= kExitTitleWaitMs; };
  auto settle = [&over](std::vector<std::unique_ptr<TIEWindow>>& entries) {
    bool pending = false;
    for (const auto& entry : entries) {
      if (!entry->TitleWritePending() || !entry->Exists()) continue;
      pending = over() || entry->SettleTitleWrite() || pending;
    }
    return pending;
  };
  for (;;) {
    bool pending = false;
    {
      const TBusyThreadScope sweep;
      pending = settle(windows_) | settle(departed_);
    }
    if (!pending || over()) return;
    Sleep(10);
  }
}

void TIEWindowList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError(FormatMessageText(
        FormatMessageText(UiTexts().WindowListIndexOutOfBounds, std::to_string(index)),
        std::to_string(Count())));
}

TIEWindow& TIEWindowList::Items(int index) const {
  CheckIndex(index);
  return *windows_[static_cast<size_t>(index)];
}

void TIEWindowList::AddWindow(HWND handle) {
  if (handles_.count(handle) != 0) return;
  TLeftoverRepair repair;
  // A dropped entry that still sees a title write of ours through looks after the window's
  // title; the placement was put back when it was dropped.
  const bool departing =
      std::any_of(departed_.begin(), departed_.end(),
                  [handle](const auto& entry) { return entry->Handle() == handle; });
  if (!departing) RepairLeftoverSuppression(handle, &repair);
  auto window = std::make_unique<TIEWindow>(handle, repair);
  windows_.reserve(windows_.size() + 1);
  handles_.insert(handle);
  windows_.push_back(std::move(window));
}

void TIEWindowList::SettleDeparted(HWND only) {
  for (size_t i = departed_.size(); i-- > 0;) {
    if (i >= departed_.size()) continue;  // a nested call has settled entries meanwhile
    TIEWindow& entry = *departed_[i];
    if (only && entry.Handle() != only) continue;
    if (entry.Exists() && entry.SettleTitleWrite()) continue;
    // Seen through: the mark's property goes, unless an entry that tracks the window now has a
    // mark of its own on it, or on its way.
    const HWND handle = entry.Handle();
    const auto tracking = std::find_if(windows_.begin(), windows_.end(),
                                       [handle](const auto& w) { return w->Handle() == handle; });
    if (entry.Exists() && (tracking == windows_.end() ||
                           (!(*tracking)->Suppressed() && !(*tracking)->TitleWritePending())))
      RemovePropW(handle, SuppressionProps::kTitleMarked);
    departed_.erase(departed_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TIEWindowList::Update() {
  SettleDeparted();
  const int count = Count();
  for (int i = count - 1; i >= 0; --i) {
    if (i >= Count()) continue;  // a nested call has removed entries meanwhile
    UpdateEntry(i, false);
  }
}

TWindowUpdate TIEWindowList::UpdateWindow(HWND handle) {
  TWindowUpdate result;
  SettleDeparted(handle);
  // What the enumeration would offer: a top-level window of a browser class.
  if (!Tracks(handle) && IsWindow(handle) && GetAncestor(handle, GA_PARENT) == GetDesktopWindow() &&
      IsBrowserWindow(handle)) {
    AddWindow(handle);
    result.added = Tracks(handle);
  }
  const auto at = std::find_if(windows_.begin(), windows_.end(),
                               [handle](const auto& entry) { return entry->Handle() == handle; });
  if (at == windows_.end()) return result;
  const int index = static_cast<int>(at - windows_.begin());
  if (UpdateEntry(index, true)) {
    // A nested call may have moved the entry meanwhile.
    if (index < Count() && windows_[static_cast<size_t>(index)]->Handle() == handle)
      result.index = index;
  } else {
    result.dropped = index;
    result.added = false;
  }
  return result;
}

void TIEWindowList::BeginUpdate() {
  SettleDeparted();
  cursor_ = Count() - 1;
}

TWindowUpdate TIEWindowList::UpdateNext() {
  TWindowUpdate result;
  while (cursor_ >= 0) {
    const int i = cursor_--;
    if (i >= Count()) continue;  // removed meanwhile
    if (UpdateEntry(i, false))
      result.index = i;
    else
      result.dropped = i;
    return result;
  }
  return result;
}

std::vector<HWND> TIEWindowList::TakeDropped() {
  std::vector<HWND> dropped;
  dropped.swap(dropped_);
  return dropped;
}

bool TIEWindowList::UpdateEntry(int i, bool own) {
  TIEWindow& window = *windows_[static_cast<size_t>(i)];
  auto drop = [&] {
    DeleteWindow(i);
    return false;
  };
  // A window whose caption or loading state changed is tracked afresh: offered again, it gets a
  // new entry at the end.
  auto dropChanged = [&] {
    dropped_.push_back(window.Handle());
    return drop();
  };
  // Of a window with nothing of ours on its way, the title is read first (reading it sends
  // nothing): whether the window still exists is asked when the title is gone or has changed,
  // and before anything is done to it (Suppress, KeepAway and Restore ask themselves).
  // A window of the other browsers is retitled at every tab switch and page change: it is
  // decided again in place, as it is now (dropped and tracked afresh, a suppressed one would be
  // put back and pushed away again each time).
  const bool quiet = window.Quiet();
  const bool inPlace = window.OtherBrowser();
  if (!quiet && !window.Exists()) return drop();
  if (window.RefreshCaption()) {
    if (quiet && !window.Exists()) return drop();
    if (!inPlace) return dropChanged();
  }
  if (quiet && window.Caption().empty() && !window.Exists()) return drop();
  if (inPlace || (window.Loading() && !window.Caption().empty() && window.Age() >= kSettleAgeMs)) {
    window.UpdateLoading();
  } else if (window.UpdateLoading()) {
    return dropChanged();
  }
  if (paused_) {
    if (window.Suppressed()) window.Restore();
    return true;
  }
  // An ordinary window that no rule suppresses is left as it is, shown or not (a window's kind
  // once ordinary stays so): nothing more is asked of it.
  if (!window.Suppressed() && !window.IsPopup() && !Decide(window, false).suppress) return true;
  if (!window.Decidable()) return true;
  // A pushed-away pop-up's children are looked at every hostLookupEvery_-th pass; the window's
  // own updates always look.
  const bool wanted = RulesSuppress(window, own || !window.Suppressed() ? 1 : hostLookupEvery_);
  if (window.Suppressed() && !wanted)
    window.Restore();
  else if (!window.Suppressed() && wanted)
    window.Suppress();
  else if (wanted) {
    window.KeepAway();
    if (inPlace) window.MarkNewTitle();
  }
  return true;
}

bool TIEWindowList::RulesSuppress(TIEWindow& window) const { return RulesSuppress(window, 1); }

bool TIEWindowList::RulesSuppress(TIEWindow& window, unsigned every) const {
  return Decide(window, window.CheckPopupEvery(every)).suppress;
}

TIEWindowList::TDecision TIEWindowList::Decide(const TIEWindow& window, bool popup) const {
  // The lists are asked again only when they or the window's title have changed.
  TIEWindow::TRuleMatches& m = window.RuleMatches();
  const unsigned long stamp = RulesStamp();
  if (m.stamp != stamp) {
    const TCaptionKey& key = window.CaptionKey();
    m.stamp = stamp;
    m.exclude = ExcludeList().Match(key);
    m.include = IncludeList().Match(key);
    m.excludePattern = ExcludePatterns().Match(key);
    m.includePattern = IncludePatterns().Match(key);
  }
  using By = TDecidedBy;
  if (popup) {
    if (m.exclude >= 0) return {false, By::exclude, m.exclude};
    if (m.include >= 0) return {true, By::include, m.include};
    if (m.excludePattern >= 0) return {false, By::excludePattern, m.excludePattern};
    return {true, By::kind, -1};
  }
  if (m.include >= 0) return {true, By::include, m.include};
  if (m.exclude >= 0) return {false, By::exclude, m.exclude};
  if (m.includePattern >= 0) return {true, By::includePattern, m.includePattern};
  return {false, By::kind, -1};
}

void TIEWindowList::DropOtherBrowsers() {
  for (int i = Count() - 1; i >= 0; --i)
    if (i < Count() && windows_[static_cast<size_t>(i)]->OtherBrowser()) DeleteWindow(i);
}

void TIEWindowList::CloseWindow(int index) {
  CheckIndex(index);
  TIEWindow& window = Items(index);
  if (window.Suppressed()) window.Restore();
  window.SendSysCommand(WM_SYSCOMMAND, SC_CLOSE, 0);
  DeleteWindow(index);
}

void TIEWindowList::DeleteWindow(int index) {
  CheckIndex(index);
  // Out of the list first: whatever runs while the window is restored sees a whole list.
  std::unique_ptr<TIEWindow> entry = std::move(windows_[static_cast<size_t>(index)]);
  windows_.erase(windows_.begin() + index);
  // The entries after it move down by one: so does the pass in steps, which goes on with the
  // same entry it was to visit next.
  if (cursor_ >= index) --cursor_;
  handles_.erase(entry->Handle());
  entry->Restore();
  // A title write still on its way may land late, over a title the browser has set meanwhile:
  // the entry stays until the window answers and it is seen through.
  if (entry->TitleWritePending() && entry->Exists()) {
    entry->Depart();
    departed_.push_back(std::move(entry));
  }
  entry.reset();
}
