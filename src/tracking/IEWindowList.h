#pragma once
// The list of tracked browser windows with its two caption rule lists: one update pass decides,
// by each window's kind and the rules, which windows are suppressed. The same steps run for one
// window alone (UpdateWindow) when that window is known to have changed, at a cost that does not
// depend on how many other windows are tracked.
#include <windows.h>
#include <memory>
#include <unordered_set>
#include <vector>
#include "tracking/CaptionList.h"
#include "tracking/IEWindow.h"
#include "ui/Component.h"

// What the update of one window did to the list (see TIEWindowList::UpdateWindow).
struct TWindowUpdate {
  int dropped = -1;    // the index its entry was dropped from, or -1
  int index = -1;      // the index of its entry afterwards, or -1 when it has none
  bool added = false;  // the entry at index was appended by this update
};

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
  // The same pass for one window alone, as the window events ask for it: a browser window the
  // list does not track yet is added (AddWindow), and the steps of Update run for its entry.
  // What Update would find for the window, this finds; nothing else is looked at.
  TWindowUpdate UpdateWindow(HWND handle);
  // The update pass one entry at a time, for a caller that lets other work run between the
  // steps: BeginUpdate starts it (settling the dropped entries' title writes first), each
  // UpdateNext takes the next entry, last index first, and tells what it did to it (index and
  // dropped both -1 once the pass is done, Updating() false). Entries dropped meanwhile (by
  // UpdateWindow, DeleteWindow) do not disturb the walk; entries added meanwhile wait for the
  // next pass.
  void BeginUpdate();
  TWindowUpdate UpdateNext();
  bool Updating() const { return cursor_ >= 0; }
  // The windows that updates have dropped while they still exist (their caption changed, or
  // their loading state), since the last call: they are to be offered again at once.
  std::vector<HWND> TakeDropped();
  // The window has an entry.
  bool Tracks(HWND handle) const { return handles_.count(handle) != 0; }
  // Drops the entries of the other browsers' windows (putting back those suppressed): for when
  // they are no longer watched.
  void DropOtherBrowsers();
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
  // suppressed (see Decide).
  bool RulesSuppress(TIEWindow& window) const;

  // Which rule decides a window of the kind given, and what it decides. Exact captions beat
  // patterns: a pop-up is let through when its caption is in ExcludeList, else pushed away when
  // it is in IncludeList, else let through when it matches an exclude pattern, else pushed away;
  // an ordinary window is pushed away when its caption is in IncludeList, else left alone when it
  // is in ExcludeList, else pushed away when it matches an include pattern, else left alone.
  enum class TDecidedBy { kind, exclude, include, excludePattern, includePattern };
  struct TDecision {
    bool suppress = false;
    TDecidedBy by = TDecidedBy::kind;
    int index = -1;  // the deciding entry of that list
  };
  TDecision Decide(const TIEWindow& window, bool popup) const;
  // A change to any of the four lists changes this.
  unsigned long RulesStamp() const {
    return 1 + excludeList_->Generation() + includeList_->Generation() +
           excludePatterns_->Generation() + includePatterns_->Generation();
  }
  // The passes over all windows look for a pushed-away pop-up's toolbar host only every n-th
  // time (1, every time, from construction): for a caller told by the window events when a
  // toolbar host is shown, whose window's own update (UpdateWindow) always looks.
  void SetHostLookupEvery(unsigned n) { hostLookupEvery_ = n ? n : 1; }

  TIECaptionList& ExcludeList() { return *excludeList_; }
  TIECaptionList& IncludeList() { return *includeList_; }
  const TIECaptionList& ExcludeList() const { return *excludeList_; }
  const TIECaptionList& IncludeList() const { return *includeList_; }
  TIEPatternList& ExcludePatterns() { return *excludePatterns_; }
  TIEPatternList& IncludePatterns() { return *includePatterns_; }
  const TIEPatternList& ExcludePatterns() const { return *excludePatterns_; }
  const TIEPatternList& IncludePatterns() const { return *includePatterns_; }

private:
  void CheckIndex(int index) const;
  // Settles the title writes of dropped entries (of one window only, when it is given).
  void SettleDeparted(HWND only = nullptr);
  // The steps of the update pass for the entry at the index (for its window alone: `own`);
  // false when it was dropped.
  bool UpdateEntry(int index, bool own);
  bool RulesSuppress(TIEWindow& window, unsigned hostLookupEvery) const;

  std::unique_ptr<TIECaptionList> excludeList_;
  std::unique_ptr<TIECaptionList> includeList_;
  std::unique_ptr<TIEPatternList> excludePatterns_;
  std::unique_ptr<TIEPatternList> includePatterns_;
  std::vector<std::unique_ptr<TIEWindow>> windows_;
  // Dropped entries whose last title write is still on its way: kept until the window answers
  // and the write is seen through, or the window is gone.
  std::vector<std::unique_ptr<TIEWindow>> departed_;
  // The handles of windows_, so that AddWindow stays cheap with many tracked windows.
  std::unordered_set<HWND> handles_;
  // The next index that the pass in steps visits; -1 while none runs.
  int cursor_ = -1;
  unsigned hostLookupEvery_ = 1;
  std::vector<HWND> dropped_;  // see TakeDropped
  bool paused_ = false;
};
