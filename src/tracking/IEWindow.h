#pragma once
// Browser window tracking: recognising browser windows (IsBrowserWindow), one tracked window
// (TIEWindow: the loading and pop-up rules, suppressing and restoring), and the list of tracked
// windows with its two caption rule lists (TIEWindowList, TIECaptionList).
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
// Suppress leaves window properties on the browser window (names below) that let a later run
// undo the suppression if this one is killed; every restore removes them, and AddWindow puts
// back a window it finds carrying them before tracking it.
#include <windows.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>
#include "ui/Component.h"
#include "ui/StringList.h"

// The rule-list type: the string list's matching rule (whole strings, letter case ignored,
// first match wins, texts that differ in more than letter case never equal), applied to
// captions in their rule form: every control character (bytes below 0x20) is a blank there, since
// one line of the settings file cannot hold a caption with a line break. Rules are added in that
// form and probes are compared in it, so a rule matches the same windows before and after it went
// through the file.
class TIECaptionList : public TStringList {
public:
  static std::string RuleForm(const std::string& caption);

  int Add(const std::string& caption) { return TStringList::Add(RuleForm(caption)); }
  void SetStrings(int index, const std::string& caption) {
    TStringList::SetStrings(index, RuleForm(caption));
  }
  int IndexOf(const std::string& caption) const { return TStringList::IndexOf(RuleForm(caption)); }
};

// True when the window's class name is exactly "CabinetWClass" or "IEFrame".
bool IsBrowserWindow(HWND handle);

// The millisecond tick count the tracking code reads. GetTickCount unless a test replaces it;
// passing nullptr puts GetTickCount back.
using TTickSource = DWORD (*)();
void SetTickSource(TTickSource source);
DWORD CurrentTick();

// The longest the GUI thread waits for a browser's thread to handle one sent message. One
// update pass makes at most a few such sends to one window (checking a pending title write,
// putting back a window left suppressed, then suppressing it), so a window that does not answer
// costs a pass a few hundred milliseconds at most, and one that Windows reports hung nothing.
constexpr UINT kBrowserSendTimeoutMs = 50;

// The longest the end of the run waits, for all windows together, for title writes that a busy
// browser has not carried out yet (see TIEWindowList::RestoreAll).
constexpr DWORD kExitTitleWaitMs = 2000;

// The write of a window property (SetPropW unless a test replaces it; nullptr puts that back).
// Windows refuses it with ERROR_ACCESS_DENIED for a window of a process that runs at a higher
// integrity level (a browser run as administrator): User Interface Privilege Isolation then
// refuses every move, show and title write of ours too.
using TPropWriter = BOOL (*)(HWND, const wchar_t*, HANDLE);
void SetPropWriter(TPropWriter writer);

// The read of a window's placement (GetWindowPlacement unless a test replaces it; nullptr puts
// that back). Of a window snapped to a half of the screen (Win+Left, Snap Layouts) Windows gives
// the rectangle from before the snap as the normal position, with showCmd SW_SHOWNORMAL.
using TPlacementReader = BOOL (*)(HWND, WINDOWPLACEMENT*);
void SetPlacementReader(TPlacementReader reader);

// The offset of the work area from its monitor's top-left corner (rcWork - rcMonitor) for the
// monitor of a window: what turns a window placement's work-area coordinates into screen
// coordinates. MonitorFromWindow/GetMonitorInfo unless a test replaces it; nullptr puts that
// back.
using TWorkAreaOffsetSource = POINT (*)(HWND);
void SetWorkAreaOffsetSource(TWorkAreaOffsetSource source);
POINT WorkAreaOffset(HWND handle);

// The window properties a suppression leaves on the browser window. Each holds an integer
// (a coordinate as a sign-extended 32-bit value, flags as 0 or 1).
namespace SuppressionProps {
inline constexpr const wchar_t* kSuppressed = L"Nimbrel.Suppressed";  // 1: the values below are set
inline constexpr const wchar_t* kSavedLeft = L"Nimbrel.SavedLeft";
inline constexpr const wchar_t* kSavedTop = L"Nimbrel.SavedTop";
inline constexpr const wchar_t* kSavedRight = L"Nimbrel.SavedRight";
inline constexpr const wchar_t* kSavedBottom = L"Nimbrel.SavedBottom";
inline constexpr const wchar_t* kSavedMaximized = L"Nimbrel.SavedMaximized";
inline constexpr const wchar_t* kSavedTopmost = L"Nimbrel.SavedTopmost";
inline constexpr const wchar_t* kSavedMinimized = L"Nimbrel.SavedMinimized";  // z-order only
// The title was given "* " and has not been given back yet; the value identifies the exact
// marked title written (a hash of it), and only a window that still shows that title has the
// mark taken off. It outlives the others only when a restore could not write the title (the
// window did not answer): the next run that meets the window takes the mark off then.
inline constexpr const wchar_t* kTitleMarked = L"Nimbrel.TitleMarked";
}  // namespace SuppressionProps

// What putting back a leftover suppression could not see carried out, because the window had
// not done it yet; the entry that tracks the window next takes it over.
struct TLeftoverRepair {
  // The window was moved back to these bounds (screen coordinates), and maximized if so, but
  // had not done it yet (it was still where it had been pushed away, or not maximized yet).
  bool placementPending = false;
  RECT bounds{0, 0, 0, 0};
  RECT pushed{0, 0, 0, 0};  // the window's rectangle, pushed away, before it was put back
  bool maximized = false;
  bool topmost = false;  // put back into the topmost band
  // Our mark was taken off the title, giving this title, but the window may not have taken the
  // write yet.
  std::optional<std::wstring> title;
};

// Puts back a window that a killed run left suppressed, as restoring it would have done, and
// removes the properties. A window without them is not touched. True when it had them; what
// the window has not carried out yet is left in `pending` when given.
bool RepairLeftoverSuppression(HWND handle, TLeftoverRepair* pending = nullptr);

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
  // Windows refused the first step of a suppression, the property write, with access denied (see
  // TPropWriter): the window cannot be moved by this program. It stays unsuppressed for good,
  // and nothing (no title either) is sent to it again.
  bool OutOfReach() const { return outOfReach_; }
  // What the last Suppress saved; kept after Restore.
  const RECT& SavedBounds() const { return savedBounds_; }
  bool SavedMaximized() const { return savedMaximized_; }
  const std::string& SavedCaption() const { return savedCaption_; }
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

  // The window's current title with our mark taken off (see OwnTitle), as a caption (UTF-8, cut
  // as earlier versions cut it); empty if none can be read.
  std::string ReadCaption() const;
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
  // The loading rule; changes nothing.
  bool ComputeLoading() const;
  // Stores the loading rule's verdict; true when it changed.
  bool UpdateLoading();
  // The pop-up rule: a visible toolbar host child ("WorkerA", "WorkerW", or a rebar directly in
  // the frame, today's File Explorer bars) makes the window ordinary for good.
  bool CheckPopup();
  // Caption without the browser suffixes and the first suppression mark.
  std::string DisplayCaption() const;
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
  // be what a later restore applies.
  void Suppress();
  // Undoes Suppress, unless not suppressed. A window that is gone (see Exists) is only
  // forgotten. A window that its browser has hidden meanwhile is put back in place but stays
  // hidden; one that was minimized goes back in the z-order only. The saved title is written
  // back only while the window shows exactly the marked title we wrote; a title that the
  // browser has set since stands as it is.
  void Restore();
  // A suppressed window that has come back onto the screen by itself (restored from minimized,
  // or moved or sized by its page) is pushed away again, and its newest place (normal bounds,
  // maximized state) is what it gets back when it is put back. A window the user minimized
  // while it was pushed away is left as it is.
  void KeepAway();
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
  // The window shows the text of the pending write, or our title from before it.
  bool OursPending(const std::wstring& shown) const;
  // Any other title shown while a write is pending is the browser's own (see TTitleWrite).
  void NoteBrowsersTitle(const std::wstring& shown);

  // The title as the window shows it, with our mark taken off where it is ours: while we are
  // suppressing the window, or a write of the mark or of its removal is pending.
  std::wstring OwnTitle(const std::wstring& shown) const;
  // Reads the title and sets ownTitle_ and caption_ from it.
  void ReadTitle();
  // A pending write is settled once the window answers: done when the window shows what we
  // wrote, written again when it still shows our title from before the write (and we still
  // want it), dropped when it shows a third one (the browser has moved on). When it shows what
  // we wrote but the browser had set a title of its own meanwhile, ours landed late, over it,
  // and the browser's title is written back. Never while the window is reported hung.
  void SettlePendingTitle();
  // The saved placement as window properties, for the next run's repair after a kill.
  void SavePlacementProps() const;
  // Sends the window to the bottom of the z-order at zero size (a minimized one to the bottom
  // only), on the one queue of its thread; notes where it was, to tell when the push landed.
  void PushAway();
  // Writes the title within the time bound; one whose outcome is unknown is left pending.
  void WriteTitle(const std::wstring& own, bool marked);
  void Write(const TTitleWrite& write);

  bool savedMaximized_ = false;
  bool savedTopmost_ = false;    // in the topmost band when suppressed
  bool savedMinimized_ = false;  // minimized when suppressed: neither moved nor sized
  RECT savedBounds_{0, 0, 0, 0};
  std::string savedCaption_;
  std::string caption_;
  bool loading_ = false;
  bool suppressed_ = false;
  DWORD createdTick_ = 0;
  HWND handle_ = nullptr;
  DWORD threadId_ = 0;      // the window's thread when tracking began
  std::wstring className_;  // and its class
  bool isPopup_ = true;
  bool outOfReach_ = false;
  // Where the window was when it was last pushed away, and where the push put it once it has
  // landed (known).
  RECT pushedFrom_{0, 0, 0, 0};
  RECT pushed_{0, 0, 0, 0};
  bool pushedKnown_ = false;
  std::wstring savedTitle_;
  std::wstring ownTitle_;  // the title as last read, without our mark
  std::optional<TTitleWrite> pendingTitle_;
  bool departed_ = false;  // see Depart
  // What a put-back (Restore, or a leftover repair) asked for, while the window may not have
  // carried it out yet: a busy browser takes the queued requests late, and until it has, its
  // placement still shows it pushed away. A suppression in the meantime saves these.
  bool putBackPending_ = false;
  RECT putBackBounds_{0, 0, 0, 0};
  RECT putBackPushed_{0, 0, 0, 0};  // where the window was, pushed away, when it was put back
  bool putBackMaximized_ = false;
  bool putBackTopmost_ = false;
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
  // Restores the window if suppressed, asks it to close and drops the entry.
  void CloseWindow(int index);
  // Destroys the entry (restoring its window if suppressed) and removes it. An entry with a
  // title write still on its way is kept aside until the window answers (see Update).
  void DeleteWindow(int index);
  // Puts every suppressed window back, in index order, then waits for the title writes that
  // have not been carried out yet, at most kExitTitleWaitMs for all of them together. The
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
