#pragma once
// The main window: a small stay-on-top tool window listing every tracked browser window, one row
// each with a check box and a picture; it owns the window list and the 500 ms scan timer and
// carries the notification-area icon with the command menu.
#include <windows.h>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include "ui/Form.h"
#include "ui/ListView.h"

enum class TCommand;
class EIniFileException;
class TSettingsFollower;
class TBrowserEventHook;
class TFormRules;
class TIEWindow;
class TIEWindowList;
class TImageList;
class TLocationKeeper;
class TMenuItem;
class TPassScheduler;
class TPopupMenu;
class TScan;
class TStatusIcon;
struct TWindowUpdate;
class TTimer;

class TNimbrelWin : public TForm {
public:
  explicit TNimbrelWin(TComponent* owner);
  ~TNimbrelWin() override;

  TLocationKeeper* LocationKeeper = nullptr;
  TTimer* Timer = nullptr;
  TImageList* Images = nullptr;
  TListView* ListView = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TStatusIcon* StatusIcon = nullptr;
  TMenuItem* MShow = nullptr;
  TMenuItem* MHelp = nullptr;
  TMenuItem* MSearchforHelpOn = nullptr;
  TMenuItem* MBugReport = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* MHomepage = nullptr;
  TMenuItem* MAbout = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* MExit = nullptr;
  TMenuItem* MCloseAllAds = nullptr;
  TMenuItem* MRules = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* MPause = nullptr;
  TMenuItem* MLogon = nullptr;
  TMenuItem* N4 = nullptr;
  // The rules window, made by the first MRulesClick and kept (hidden when closed) until the
  // main window goes.
  TFormRules* RulesForm = nullptr;
  bool CheckedBeforeChange = false;
  std::unique_ptr<TIEWindowList> WindowList;

  void FormCreate(TObject* sender);
  void FormDestroy(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void TimerTimer(TObject* sender);
  void ListViewChanging(TObject* sender, TListItem item, TItemChange change, bool& allowChange);
  void ListViewChange(TObject* sender, TListItem item, TItemChange change);
  void ListViewKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void ListViewDblClick(TObject* sender);
  void ListViewInfoTip(TObject* sender, TListItem item, std::string& tip);
  // A row's tip: its text, and on a second line why its window is treated as it is (an ad
  // pop-up, an ordinary window, loading, the rule or pattern that lets it through or pushes it
  // away, paused, out of reach), in the user's language. Empty for a row that is not there.
  std::string RowTip(int row) const;
  void StatusIconDblClick(TObject* sender);
  void MShowClick(TObject* sender);
  void MCloseAllAdsClick(TObject* sender);
  void MRulesClick(TObject* sender);
  void MPauseClick(TObject* sender);
  void MLogonClick(TObject* sender);
  void PopupMenuPopup(TObject* sender);
  void MSearchforHelpOnClick(TObject* sender);
  void MHomepageClick(TObject* sender);
  void MBugReportClick(TObject* sender);
  void MAboutClick(TObject* sender);
  void MExitClick(TObject* sender);

  // Carries out a command that a command line handed over (app/Commands.h): show, the rules
  // window, pause, resume (nothing when already so), exit.
  void RunCommand(TCommand command);
  // Pauses (every window put back, the rules kept) or resumes; the menu item, the icon and the
  // caption say so.
  void SetPaused(bool paused);

  // Every edit of a rule list, from a check box or from the rules window, ends here: one save of
  // both lists is scheduled, kSaveDelayMs after the first change not yet saved (the changes until
  // then are saved together), and the windows, the rows and the rules window follow at once.
  void RulesChanged();
  // Watches today's other browsers or stops: off, their windows are dropped from the list at
  // once (those pushed away put back) and no new one is taken up. Saved with the rules.
  void SetOtherBrowsers(bool watched);
  // Saves the rules when a change is pending, taking in what changed in the file outside since
  // (the rows and the rules window follow). A failure keeps them pending; the save is tried again
  // by the timer, never by a wait on this thread: another program's hold (a sharing or lock
  // violation) every kHoldRetryMs and unreported for up to TIniFile::kRetryMs, any other failure
  // kFirstRetryMs later, then after twice the wait each time up to kLastRetryMs (and at the exit),
  // its error box shown once per cause of failure.
  // A settings file that could not be read at start is never written over: the rules of the run
  // stay in memory, and the first read that finds the file readable (the follower's retries, or a
  // save) takes its rules in first (those of the run after them).
  void SaveRules();
  static constexpr unsigned kSaveDelayMs = 500;
  // The window's smallest size at 96 DPI (scaled with it): a few rows of the list.
  static constexpr int kMinWidth = 120, kMinHeight = 100;
  static constexpr unsigned kFirstRetryMs = 1000, kLastRetryMs = 60000, kHoldRetryMs = 100;
  // The settings file changed outside: a pending change is saved with it, else the rules are read
  // again from it.
  void FollowSettingsFile();
  // Tells the user, once per run, that a save while the program ran had to write some lines of
  // the settings file as their best reading (the file changed its encoding). The end of the run
  // shows no such note: it would hold up a logoff.
  void ReportLostBytes();
  bool lostBytesReported_ = false;
  // Shows an error from the message loop, once it runs.
  void ReportLater(std::exception_ptr error);

  // Runs the window list's update pass and brings the rows in line with the tracked windows.
  void RefreshView();
  // Brings the rows in line with the tracked windows, without a pass.
  void RefreshRows();
  // Brings one row in line with one tracked window.
  void UpdateItem(TListItem item, TIEWindow* window);
  // The shutdown's work at the end of the session, without freeing anything, since a nested loop
  // further down the stack (the About box, the icon's menu, an error box) may still use it: every
  // window restored and the icon removed, then the rules written and the bounds saved (whose
  // error boxes may wait). The process is ended right after; should it go on, the forms'
  // destruction does not do the work again.
  void EndSession();

  // Passes of one window between the ticks: a window event of a browser window asks for that
  // window's, and so does an update that dropped a window which still exists (its caption
  // changed), so that it is offered again at once. Both live from FormCreate to FormDestroy;
  // without the hook (it could not be installed) the timer alone finds new and changed windows.
  std::unique_ptr<TPassScheduler> PassScheduler;
  std::unique_ptr<TBrowserEventHook> EventHook;
  // The tracking pass that the timer runs (see TScan): new browser windows added, the update
  // pass, the rows that it changed. Lives as long as the form.
  std::unique_ptr<TScan> Scan;
  void ScheduledPass();
  // While the window events report toolbar hosts shown, the tick looks for a pushed-away
  // pop-up's toolbar host every kHostLookupEvery-th pass (every 2 s); its events make its own
  // pass look at once.
  static constexpr unsigned kHostLookupEvery = 4;
  // The timer's pass has begun and not ended yet.
  bool TickRunning() const;
  // The timer's passes that have ended so far.
  unsigned long TickPassesDone() const;
  // The pass for one window that the scheduler runs: the window list's update of that window
  // alone (added if it is new), and its row.
  void WindowPass(HWND window);

  // The row pictures (the texts are in Texts()).
  enum TPicture {
    piPopupSuppressed = 0,
    piOrdinary = 1,
    piPopupLetThrough = 2,
    piOrdinarySuppressed = 3,
    piLoading = 4
  };

protected:
  // The commands of a command line arrive here (WM_COPYDATA), and are carried out once the
  // sender has its answer.
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  static constexpr UINT kCommandMessage = WM_APP + 2;
  std::vector<TCommand> pendingCommands_;
  // True while a refresh writes a row's check box to follow its window's state.
  bool writingCheckBox_ = false;
  // What each row was last brought in line with (see UpdateItem), index for index: a row whose
  // window shows the same again is neither read nor written. A change from outside forgets it.
  struct TRowShown {
    const TIEWindow* window = nullptr;
    bool loading = false;
    bool suppressed = false;
    bool popup = false;
    std::string caption;
    bool operator==(const TRowShown&) const = default;
  };
  std::vector<TRowShown> rowsShown_;
  // Deletes the row, and what it was last brought in line with.
  void DeleteRow(int index);

  // Brings the rows in line with what an update did to one entry.
  void SyncRow(const TWindowUpdate& update);
  // Asks for the pass of each window that an update dropped while it still exists.
  void OfferDroppedAgain();

  void StartScheduledPasses();
  void StopScheduledPasses();
  // The window list's whole update pass at once; asks for the pass right after for the windows
  // it dropped while they still exist.
  void UpdateWindowList();
  // The row's window while it is still tracked at that index, else none: a refresh started from
  // a change handler may have dropped it.
  TIEWindow* TrackedWindowAt(int index, TIEWindow* expected) const;
  // Hands a document beside the executable, or the home page's address, to the shell to open;
  // a text file for which no program is registered goes to Notepad. What cannot be opened is
  // said in a box with its path and the system's reason; false then.
  bool OpenDocument(const std::string& target, bool textFile = false);
  // The first step of every way out (the forms' destruction, the session's end): no more ticks or
  // passes. The icon's menu and the list still answer under the shutdown's error boxes; what is
  // chosen there from then on does nothing.
  void BeginShutdown();
  // The end's one save: the rules, if a change is pending, and the bounds of the main window and of
  // the rules window, in one update of the settings file (one replacement), once. A failure is
  // always reported, in a box that says which file and why and offers Retry (the save again) and
  // Cancel (the end without it).
  void WriteRulesOnce();
  // The box of a failed save at the end; true when the user asks for another try.
  bool RetryAfter(const EIniFileException& error);

  // The rules of a settings file that could not be read at start joined to those in memory, once
  // it can be read (raises the read error until then).
  void TakeInUnreadRules();

  bool shuttingDown_ = false;
  // The settings file could not be read at start: its rules are not in memory yet.
  bool rulesUnread_ = false;
  // Shows the start's read error once the message loop runs.
  std::unique_ptr<TTimer> reportTimer_;
  bool rulesWritten_ = false;
  bool rulesPending_ = false;
  // The cause of the last failed save (message and system error), empty after a success.
  std::string lastSaveFailure_;
  // The wait before the next try of a failed save; 0 while none failed.
  unsigned retryDelayMs_ = 0;
  std::unique_ptr<TTimer> saveTimer_;
  // Since when the saves fail (while retryDelayMs_ is not 0).
  unsigned long failingSince_ = 0;
  std::unique_ptr<TSettingsFollower> follower_;
};

// The one main window of the program, set by start-up.
extern TNimbrelWin* NimbrelWin;

// True when the target is an http: or https: address (the scheme in any letter case): the only
// addresses the home-page command hands to the shell.
bool IsWebAddress(const std::string& target);
