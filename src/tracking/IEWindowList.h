#pragma once
// The list of tracked browser windows with its two caption rule lists: one update pass decides,
// by each window's kind and the rules, which windows are suppressed.
#include <windows.h>
#include <memory>
#include <unordered_set>
#include <vector>
#include "tracking/CaptionList.h"
#include "tracking/IEWindow.h"
#include "ui/Component.h"

class TIEWindowList : public TObject {
public:
  TIEWindowList();
  ~TIEWindowList() override;

  int Count() const { return static_cast<int>(windows_.size()); }
  // The entry at an index; an index outside 0..Count-1 raises ERangeError.
  TIEWindow& Items(int index) const;
  // Starts tracking the window unless it is already tracked. A window that a killed run left
  // suppressed is put back first (RepairLeftoverSuppression), so the rules apply to it afresh.
  void AddWindow(HWND handle);
  // One pass: first settles the title writes of dropped entries whose windows answer now, then
  // goes over all entries, last index first: drops vanished and changed windows, settles
  // loading ones, and suppresses or restores settled ones by their kind and the rule lists.
  void Update();
  // Restores the window if suppressed, asks it to close and drops the entry.
  void CloseWindow(int index);
  // Destroys the entry (restoring its window if suppressed) and removes it. An entry with a
  // title write still on its way is kept aside until the window answers (see Update).
  void DeleteWindow(int index);
  // Puts every suppressed window back, in index order, then writes their titles side by side
  // (see WriteTitlesSideBySide), then waits for the title writes that have not been carried out
  // yet, at most kExitTitleWaitMs for all of them together. The
  // destructor does this; the end of a session may do it before the process is ended.
  void RestoreAll();

  // While paused the update pass suppresses nothing and puts back every suppressed window; the
  // rest of the pass (dropping, settling) goes on. Not paused from construction.
  bool Paused() const { return paused_; }
  void SetPaused(bool value) { paused_ = value; }
  // What the rules say of a settled window: true when its kind and the rule lists have it
  // suppressed (a pop-up not in ExcludeList, an ordinary window in IncludeList).
  bool RulesSuppress(TIEWindow& window) const;

  TIECaptionList& ExcludeList() { return *excludeList_; }
  TIECaptionList& IncludeList() { return *includeList_; }
  const TIECaptionList& ExcludeList() const { return *excludeList_; }
  const TIECaptionList& IncludeList() const { return *includeList_; }

private:
  void CheckIndex(int index) const;
  void SettleDeparted();

  std::unique_ptr<TIECaptionList> excludeList_;
  std::unique_ptr<TIECaptionList> includeList_;
  std::vector<std::unique_ptr<TIEWindow>> windows_;
  // Dropped entries whose last title write is still on its way: kept until the window answers
  // and the write is seen through, or the window is gone.
  std::vector<std::unique_ptr<TIEWindow>> departed_;
  // The handles of windows_, so that AddWindow stays cheap with many tracked windows.
  std::unordered_set<HWND> handles_;
  bool paused_ = false;
};
