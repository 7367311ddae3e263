#pragma once
// Browser window tracking: recognising browser windows (IsBrowserWindow), one tracked window
// (TIEWindow: the loading and pop-up rules, suppressing and restoring), and the list of tracked
// windows with its two caption rule lists (TIEWindowList, TIECaptionList).
//
// Browser windows belong to other programs and may stop answering. Every call that waits for a
// browser's thread is bounded (kBrowserSendTimeoutMs per call, nothing at all for a window that
// Windows reports hung); repositioning is asynchronous. A title change that did not go through
// is tried again at the window's next RefreshCaption, so a window that wakes up later ends with
// the title of the last call made.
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
// first match wins), applied to captions in their rule form: every control character (bytes
// below 0x20) is a blank there, since one line of the settings file cannot hold a caption with a
// line break. Rules are added in that form and probes are compared in it, so a rule matches the
// same windows before and after it went through the file.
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
// update pass makes at most four such sends to one window (putting back a window left
// suppressed, then suppressing it), so a window that does not answer costs at most 200 ms of a
// pass.
constexpr UINT kBrowserSendTimeoutMs = 50;

// The window properties a suppression leaves on the browser window. Each holds an integer
// (a coordinate as a sign-extended 32-bit value, flags as 0 or 1).
namespace SuppressionProps {
inline constexpr const char* kSuppressed = "Nimbrel.Suppressed";  // 1: the values below are set
inline constexpr const char* kSavedLeft = "Nimbrel.SavedLeft";
inline constexpr const char* kSavedTop = "Nimbrel.SavedTop";
inline constexpr const char* kSavedRight = "Nimbrel.SavedRight";
inline constexpr const char* kSavedBottom = "Nimbrel.SavedBottom";
inline constexpr const char* kSavedMaximized = "Nimbrel.SavedMaximized";
// 1: the title was given "* " and has not been given back yet. It outlives the others only
// when a restore could not write the title (the window did not answer): the next run that
// meets the window takes the mark off then.
inline constexpr const char* kTitleMarked = "Nimbrel.TitleMarked";
}  // namespace SuppressionProps

// Puts back a window that a killed run left suppressed, as restoring it would have done, and
// removes the properties. A window without them is not touched. True when it had them.
bool RepairLeftoverSuppression(HWND handle);

class TIEWindow : public TObject {
public:
  explicit TIEWindow(HWND handle);
  ~TIEWindow() override;

  HWND Handle() const { return handle_; }
  const std::string& Caption() const { return caption_; }
  bool Loading() const { return loading_; }
  bool Suppressed() const { return suppressed_; }
  DWORD CreatedTick() const { return createdTick_; }
  // What the last Suppress saved; kept after Restore.
  const RECT& SavedBounds() const { return savedBounds_; }
  bool SavedMaximized() const { return savedMaximized_; }
  const std::string& SavedCaption() const { return savedCaption_; }

  // The window's current title, at most 254 bytes; empty if none can be read.
  std::string ReadCaption() const;
  bool Exists() const;
  // Milliseconds since tracking began, modulo 2^32.
  DWORD Age() const;
  // The loading rule; changes nothing.
  bool ComputeLoading() const;
  // Stores the loading rule's verdict; true when it changed.
  bool UpdateLoading();
  // The pop-up rule: a visible "WorkerA" or "WorkerW" child makes the window ordinary for good.
  bool CheckPopup();
  // Caption without the browser suffixes and the first suppression mark.
  std::string DisplayCaption() const;
  // Reads the title again; true when the display caption changed.
  bool RefreshCaption();
  // Pushes the window to the bottom at zero size and marks its title, unless suppressed. When
  // the window placement cannot be read (the window is gone), nothing is done and the window
  // stays unsuppressed: a made-up rectangle would be what a later restore applies.
  void Suppress();
  // Undoes Suppress, unless not suppressed.
  void Restore();
  // Restores a minimized window and brings it to the foreground, unless suppressed.
  void Activate();
  // Sends the message if the window still exists, waiting at most kBrowserSendTimeoutMs; to a
  // hung window the command is queued without waiting.
  void SendSysCommand(UINT message, UINT wParam, LONG lParam);

private:
  // Writes the title within the time bound; a change that did not go through is kept and tried
  // again by RefreshCaption.
  void WriteTitle(const std::string& title);

  bool savedMaximized_ = false;
  RECT savedBounds_{0, 0, 0, 0};
  std::string savedCaption_;
  std::string caption_;
  bool loading_ = false;
  bool suppressed_ = false;
  DWORD createdTick_ = 0;
  HWND handle_ = nullptr;
  bool isPopup_ = true;
  std::optional<std::string> pendingTitle_;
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
  // One pass over all entries, last index first: drops vanished and changed windows, settles
  // loading ones, and suppresses or restores settled ones by their kind and the rule lists.
  void Update();
  // Restores the window if suppressed, asks it to close and drops the entry.
  void CloseWindow(int index);
  // Destroys the entry (restoring its window if suppressed) and removes it.
  void DeleteWindow(int index);

  TIECaptionList& ExcludeList() { return *excludeList_; }
  TIECaptionList& IncludeList() { return *includeList_; }
  const TIECaptionList& ExcludeList() const { return *excludeList_; }
  const TIECaptionList& IncludeList() const { return *includeList_; }

private:
  void CheckIndex(int index) const;

  std::unique_ptr<TIECaptionList> excludeList_;
  std::unique_ptr<TIECaptionList> includeList_;
  std::vector<std::unique_ptr<TIEWindow>> windows_;
  // The handles of windows_, so that AddWindow stays cheap with many tracked windows.
  std::unordered_set<HWND> handles_;
};
