#pragma once
// One tracked browser window (TIEWindow: the loading and pop-up rules, suppressing and
// restoring), and recognising browser windows (IsBrowserWindow). The list of tracked windows is
// in IEWindowList.h, its rule lists in CaptionList.h; how a browser's window is reached is in
// WindowRequests.h, its place in Placement.h, our mark on its title in TitleMark.h, and the undoing
// of a killed run's suppressions in LeftoverRepair.h.
//
// Browser windows belong to other programs and may stop answering. Every call that waits for a
// browser's thread is bounded (kBrowserSendTimeoutMs per call, nothing at all for a window that
// Windows reports hung) and runs none of our own handlers while it waits (SMTO_BLOCK);
// repositioning and changes of the maximized state go on one queue of the browser's thread,
// which carries them out in order, however late, and system commands are queued to it too. A title
// write that timed out may have been cancelled or may still be carried out, so the next pass reads
// the title back before deciding (see TIEWindow).
//
// Titles are another program's data: the title that Suppress saves, marks and Restore writes
// back is read and written with the wide functions, whole. The Caption (UTF-8, cut where earlier
// versions cut their ANSI captions, see CaptionOf) is what the loading rule, the display
// caption, the rules and the rows use.
//
// Suppress leaves window properties on the browser window (LeftoverRepair.h) that let a later run
// undo the suppression if this one is killed; every restore removes them, and AddWindow puts
// back a window it finds carrying them before tracking it.
#include <windows.h>
#include <optional>
#include <string>
#include "tracking/CaptionFold.h"
#include "tracking/LeftoverRepair.h"
#include "tracking/OtherBrowsers.h"
#include "tracking/Placement.h"
#include "tracking/WindowRequests.h"
#include "ui/Component.h"

// True when the window's class name is exactly "CabinetWClass" or "IEFrame", or when it is a
// main window of one of today's other browsers that are watched (see OtherBrowsers.h).
bool IsBrowserWindow(HWND handle);
// True when a visible direct child of this class makes a browser window ordinary (see
// TIEWindow::CheckPopup).
bool IsToolbarHostClass(const std::wstring& name);

// The millisecond tick count the tracking code reads. GetTickCount unless a test replaces it;
// passing nullptr puts GetTickCount back.
using TTickSource = DWORD (*)();
void SetTickSource(TTickSource source);
DWORD CurrentTick();

// How long a window's title may go without its browser's suffix before it counts as settled.
constexpr DWORD kSettleAgeMs = 4000;

// The longest the end of the run waits, for all windows together, for title writes that a busy
// browser has not carried out yet (see TIEWindowList::RestoreAll).
constexpr DWORD kExitTitleWaitMs = 2000;

class TIEWindow : public TObject {
public:
  explicit TIEWindow(HWND handle);
  // The entry for a window that RepairLeftoverSuppression has just put back.
  TIEWindow(HWND handle, const TLeftoverRepair& repair);
  ~TIEWindow() override;

  HWND Handle() const { return handle_; }
  const std::string& Caption() const { return caption_; }
  bool Loading() const { return loading_; }
  bool Suppressed() const { return suppressed_; }
  DWORD CreatedTick() const { return createdTick_; }
  // Which browser the window is of, by its class; of today's other browsers, the program its
  // process runs (see OtherBrowsers.h). Such a window is never a pop-up by the toolbar rule (it
  // has no toolbar children: the browser draws its whole window itself), its loading rule is its
  // own, its display caption drops its program's suffix, and a change of its title is decided in
  // place (see TIEWindowList::Update).
  TBrowserKind Kind() const { return kind_; }
  bool OtherBrowser() const { return IsOtherBrowserKind(kind_); }
  const std::string& Program() const { return program_; }
  // Windows refused the first step of a suppression, the property write, with access denied (see
  // TPropWriter): the window cannot be moved by this program. It stays unsuppressed for good,
  // and nothing (no title either) is sent to it again.
  bool OutOfReach() const { return outOfReach_; }
  // What the last Suppress saved; kept after Restore. The saved caption is that of the saved
  // title.
  const RECT& SavedBounds() const { return savedBounds_; }
  bool SavedMaximized() const { return savedMaximized_; }
  std::string SavedCaption() const;
  // The title that the last Suppress saved, in the window's own characters and whole; never
  // with our mark.
  const std::wstring& SavedTitle() const { return savedTitle_; }
  // A title write of ours whose outcome is not known yet (it timed out, or the window is hung).
  bool TitleWritePending() const { return pendingTitle_.has_value(); }
  // Settles a pending title write if the window answers now (see SettlePendingTitle); true
  // while one is still pending.
  bool SettleTitleWrite();
  // The list has dropped the entry while a title write of it was still on its way: it only sees
  // that write through, and leaves the title-marked property to the list, which knows whether
  // another entry tracks the window now (see TIEWindowList::Update).
  void Depart() { departed_ = true; }

  // The window tracked still exists: the handle is valid and still names a window of the same
  // thread and class as when tracking began. A handle is given to a new window some time after
  // its window is destroyed, and nothing of ours may reach that unrelated window.
  bool Exists() const;
  // Shown, as the platform has it (IsWindowVisible).
  bool Visible() const;
  // The rules may act on the window: it is not loading, and it is shown or already suppressed.
  // A frame is created hidden and gets its toolbar host before it is shown, and until then the
  // host is hidden too, so nothing is decided about a hidden window that is not suppressed.
  bool Decidable() const { return !loading_ && (suppressed_ || Visible()); }
  // Milliseconds since tracking began, modulo 2^32.
  DWORD Age() const;
  // The loading rule; changes nothing. A window of the other browsers is loading exactly while
  // its title is empty or is an address (it begins with "http://" or "https://").
  bool ComputeLoading() const;
  // Stores the loading rule's verdict; true when it changed.
  bool UpdateLoading();
  // The pop-up rule: a visible toolbar host child ("WorkerA", "WorkerW", or a rebar directly in
  // the frame, today's File Explorer bars) makes the window ordinary for good.
  bool CheckPopup();
  // The verdict of the last CheckPopup (the update pass makes one for every window it decides),
  // without looking again.
  bool IsPopup() const { return isPopup_; }
  // The pop-up rule, looking at the window's children only every `every`-th time it is asked (the
  // windows take their turns one after another); in between, the verdict of the last look stands.
  bool CheckPopupEvery(unsigned every);
  // Nothing of ours is on its way to the window: no title write whose outcome is unknown, and no
  // put-back that it has not carried out.
  bool Quiet() const { return !pendingTitle_ && !putBack_; }
  // Caption without the browser suffixes and the first suppression mark. Of a window of the
  // other browsers, the title is taken whole without its program's suffix, then cut as a caption.
  // Worked out again only when the title changes.
  const std::string& DisplayCaption() const { return display_; }
  // What the rules compare: the display caption folded, and the folded display caption of the
  // title as earlier versions read it (LegacyCaptionOf). Worked out again only when the title
  // changes.
  const TCaptionKey& CaptionKey() const;
  // What the rule lists said of the window, kept by the list while neither the lists (their
  // generations, `stamp`) nor the title change: the index of the first deciding entry of each
  // list, or -1.
  struct TRuleMatches {
    unsigned long stamp = 0;
    int exclude = -1, include = -1, excludePattern = -1, includePattern = -1;
  };
  TRuleMatches& RuleMatches() const {
    CaptionKey();
    return ruleMatches_;
  }
  // Forgets the bounds of a leftover repair once the window has taken them, and settles a
  // pending title write (see below); then reads the title again; true when the
  // display caption changed.
  bool RefreshCaption();
  // Pushes the window to the bottom at zero size and marks its title, unless suppressed, hidden
  // (a hidden window stays unsuppressed, see Decidable) or out of reach (see OutOfReach); a
  // minimized window goes to the bottom without being moved or sized. The bounds saved are the
  // normal position in screen coordinates, or, while the window has not carried out a leftover
  // repair yet, the bounds that the repair put back. When the window placement cannot be read (the
  // window is gone), nothing is done and the window stays unsuppressed: a made-up rectangle would
  // be what a later restore applies. Nothing is done to a window that no longer exists.
  void Suppress();
  // Undoes Suppress, unless not suppressed. A window that is gone (see Exists) is only
  // forgotten. A window that its browser has hidden meanwhile is put back in place but stays
  // hidden; one that was minimized goes back in the z-order only. The saved title is written
  // back only while the window shows exactly the marked title we wrote; a title that the
  // browser has set since stands as it is.
  void Restore();
  // Restore, but the title write it makes (if any) is left to the caller: the text to write is
  // returned, and the write is pending until TitleWritten says how it went. So the end of the
  // run writes many titles side by side (see TIEWindowList::RestoreAll).
  std::optional<std::wstring> RestoreLeavingTitle();
  // The outcome of the write that RestoreLeavingTitle left: done, or pending as any write that
  // timed out (see SettlePendingTitle).
  void TitleWritten(bool written);
  // Keeps a suppressed window pushed away, by the state of its push (see TPushState): a window
  // that is visible, not minimized and anywhere but where the push puts it is back on the screen
  // (restored from minimized, moved or sized by its page, or seen before a busy browser has taken
  // the push) and is pushed away again; its newest place (normal bounds, maximized state) is what
  // it gets back at the end, unless that place is one the push gave it. A window the user
  // minimized, or its browser hid, while it was pushed away is left as it is; and so is a window
  // that no longer exists.
  void KeepAway();
  // A suppressed window whose browser has set a title of its own since (a tab switch, a new
  // page) keeps being pushed away under that title: the title is marked, and it is the one the
  // window gets back at the put-back. Nothing is done while a title write of ours is on its way.
  void MarkNewTitle();
  // Restores a minimized window and brings it to the foreground, unless suppressed or gone.
  void Activate();
  // Queues the message to the window if it still exists, behind what was sent to it before, and
  // waits at most kBrowserSendTimeoutMs (not at all for a hung window) for it to be carried out.
  // A window too busy to take it in time carries it out later: it is never lost.
  void SendSysCommand(UINT message, UINT wParam, LONG lParam);

private:
  // A title write of ours whose outcome is not known yet.
  struct TTitleWrite {
    std::wstring text;    // what was written
    std::wstring before;  // our title that it replaces
    std::wstring own;     // the window's own title in either (without our mark)
    bool marked = false;  // text is own with our mark
    // The last title the browser was seen to set while the write was on its way: if ours lands
    // after it, over it, this is written back.
    std::optional<std::wstring> browsers;
  };

  static TTitleWrite OwnWrite(const std::wstring& own, bool marked);
  // A caption without the browser suffixes and the first suppression mark.
  static std::string DisplayFormOf(std::string caption);
  // The window shows the text of the pending write, or our title from before it.
  bool OursPending(const std::wstring& shown) const;
  // Any other title shown while a write is pending is the browser's own (see TTitleWrite).
  void NoteBrowsersTitle(const std::wstring& shown);

  // The title as the window shows it, with our mark taken off where it is ours: while we are
  // suppressing the window, or a write of the mark or of its removal is pending.
  std::wstring OwnTitle(const std::wstring& shown) const;
  // Reads the title and sets ownTitle_, caption_ and display_ from it; true when the display
  // caption changed.
  bool ReadTitle();
  // A pending write is settled once the window answers: done when the window shows what we
  // wrote, written again when it still shows our title from before the write (and we still
  // want it), dropped when it shows a third one (the browser has moved on). When it shows what
  // we wrote but the browser had set a title of its own meanwhile, ours landed late, over it,
  // and the browser's title is written back. Never while the window is reported hung.
  void SettlePendingTitle();
  // The saved placement as window properties, for the next run's repair after a kill.
  void SavePlacementProps() const;
  // Where a push stands. Asked: requested, on the one queue of the window's thread, and not seen
  // carried out yet. Landed: the window has been seen where the push puts it (at kPushedTo, at the
  // smallest size Windows gives it there). CameBack: the window is seen on the screen anywhere
  // else, whatever it was before; it is pushed again, and is Asked once more. A window that is
  // minimized or hidden is off the screen and keeps the state it had. The z-order is no part of
  // it: each later push lifts the earlier ones off the bottom.
  enum TPushState { psAsked, psLanded, psCameBack };
  struct TPush {
    TPushState state = psAsked;
    RECT from{0, 0, 0, 0};    // the window's rectangle when the push was asked
    bool zOrderOnly = false;  // a minimized window: to the bottom only, neither moved nor sized
    bool unmaximize = false;  // asked to leave the maximized state first, the move after it
    SIZE landed{0, 0};        // the size Windows gave it at kPushedTo, once seen there
  };
  // Asks for the push: the window to the bottom of the z-order at kPushedTo and zero size (a
  // minimized one to the bottom only), on the one queue of its thread.
  void AskPush();
  // The push's state as the window's rectangle shows it now.
  TPushState JudgePush(const RECT& now) const;
  // A rectangle the push gives the window: at kPushedTo, no larger than it was when pushed.
  bool PushedRect(const RECT& r) const;
  // Where the push lands: a pushed rectangle at the smallest size a frame has there, or at the
  // size Windows gave it once there, or smaller than it was (a frame that asks for a larger
  // minimum size; a driver that rounds the size up).
  bool AtLanding(const RECT& r) const;
  // A rectangle of the window on its way: out of the maximized state (zoomed as just read), not
  // moved yet.
  bool Intermediate(bool zoomed) const;
  // Writes the title within the time bound; one whose outcome is unknown is left pending.
  void WriteTitle(const std::wstring& own, bool marked);
  void Write(const TTitleWrite& write);

  TBrowserKind kind_ = TBrowserKind::bkNone;
  std::string program_;
  bool savedMaximized_ = false;
  bool savedTopmost_ = false;    // in the topmost band when suppressed
  bool savedMinimized_ = false;  // minimized when suppressed: neither moved nor sized
  RECT savedBounds_{0, 0, 0, 0};
  std::string caption_;
  bool loading_ = false;
  bool suppressed_ = false;
  DWORD createdTick_ = 0;
  HWND handle_ = nullptr;
  DWORD threadId_ = 0;  // the window's thread when tracking began
  ATOM classAtom_ = 0;  // and its class
  bool isPopup_ = true;
  unsigned popupAsks_ = 0;  // see CheckPopupEvery
  bool outOfReach_ = false;
  TPush push_;  // the last push asked for
  std::wstring savedTitle_;
  std::wstring ownTitle_;    // the title as last read, without our mark
  std::wstring shownTitle_;  // and as the window showed it
  std::string display_;      // see DisplayCaption
  bool titleRead_ = false;
  // See CaptionKey: false from each change of the title until it is worked out again.
  mutable bool keyKnown_ = false;
  mutable TCaptionKey key_;
  mutable TRuleMatches ruleMatches_;
  std::optional<TTitleWrite> pendingTitle_;
  bool departed_ = false;  // see Depart
  // What a put-back (Restore, or a leftover repair) asked for, while the window may not have
  // carried it out yet: a busy browser takes the queued requests late, and until it has, its
  // placement still shows it pushed away. A suppression in the meantime saves these.
  std::optional<TPutBack> putBack_;
};
