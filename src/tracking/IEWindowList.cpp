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
      includeList_(std::make_unique<TIECaptionList>()) {}

TIEWindowList::~TIEWindowList() {
  RestoreAll();
  excludeList_.reset();
  includeList_.reset();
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
  auto settle = [](std::vector<std::unique_ptr<TIEWindow>>& entries) {
    bool pending = false;
    for (const auto& entry : entries)
      if (entry->TitleWritePending() && entry->Exists())
        pending = entry->SettleTitleWrite() || pending;
    return pending;
  };
  // A browser busy for a moment lets a title write time out, and one that was cancelled would
  // leave our mark in its title. Each is asked again once its window answers, within one bound
  // for all of them (on the real clock: the run is ending), so a hung browser cannot hold the
  // end longer than that; what is still pending then is left to the next run's repair.
  const DWORD start = GetTickCount();
  for (;;) {
    const bool pending = settle(windows_) | settle(departed_);
    if (!pending || GetTickCount() - start >= kExitTitleWaitMs) return;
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

void TIEWindowList::SettleDeparted() {
  for (size_t i = departed_.size(); i-- > 0;) {
    if (i >= departed_.size()) continue;  // a nested call has settled entries meanwhile
    TIEWindow& entry = *departed_[i];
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
    TIEWindow& window = *windows_[static_cast<size_t>(i)];
    if (!window.Exists() || window.RefreshCaption()) {
      DeleteWindow(i);
      continue;
    }
    if (window.Loading() && !window.Caption().empty() && window.Age() >= kSettleAgeMs) {
      window.UpdateLoading();
    } else if (window.UpdateLoading()) {
      DeleteWindow(i);
      continue;
    }
    if (paused_) {
      if (window.Suppressed()) window.Restore();
      continue;
    }
    if (!window.Decidable()) continue;
    const bool wanted = RulesSuppress(window);
    if (window.Suppressed() && !wanted)
      window.Restore();
    else if (!window.Suppressed() && wanted)
      window.Suppress();
    else if (wanted)
      window.KeepAway();
  }
}

bool TIEWindowList::RulesSuppress(TIEWindow& window) const {
  if (window.CheckPopup()) return ExcludeList().IndexOf(window.DisplayCaption()) < 0;
  return IncludeList().IndexOf(window.DisplayCaption()) >= 0;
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
