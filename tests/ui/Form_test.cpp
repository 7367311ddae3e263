/*
 * Checks TForm against real windows: the tests set properties or send window messages, then
 * compare what the form reports with what the Windows API says about the same handle. Asking for
 * Handle() brings the window into being, so several tests set properties both before and after
 * that call. Deferred deletion is driven by pumping queued messages, and modal loops by a timer
 * that fires inside them. The life cycle helpers write to a log owned by the test, which therefore
 * has to outlive the form.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "support/MessagePump.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/Timer.h"

namespace {

// A minimal component whose log entries carry its name, so two under one owner reveal the order in
// which they are loaded and destroyed.
class TRecorder : public TComponent {
public:
  TRecorder(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), name_(std::move(name)), log_(log) {}
  ~TRecorder() override { log_.push_back("destroyed " + name_); }
  void Loaded() override {
    TComponent::Loaded();
    log_.push_back("loaded " + name_);
  }

private:
  std::string name_;
  std::vector<std::string>& log_;
};

// A form described in code, as the program's forms are.
class TLifeCycleForm : public TForm {
public:
  TLifeCycleForm(TComponent* owner, std::vector<std::string>& log) : TForm(owner), log_(log) {
    // The form passed as owner deletes both recorders, which is why nothing here keeps the
    // pointers. Their "destroyed" entries come after the body of the form's destructor has run.
    new TRecorder(this, "first", log_);
    new TRecorder(this, "second", log_);
    OnCreate = [this](TObject*) {
      log_.push_back(std::string("create loading=") + (Loading() ? "1" : "0"));
    };
    OnDestroy = [this](TObject*) {
      log_.push_back(std::string("destroy visible=") + (Visible() ? "1" : "0"));
    };
    // Comes last in the constructor: it sends Loaded to the children and then runs OnCreate, so
    // both have to be in place by now. The handler logs loading=0 because the loading state has
    // ended before it is called.
    FinishLoading();
  }
  ~TLifeCycleForm() override {
    // Called from the most derived destructor, while log_ and the handlers that capture this can
    // still be used. It runs OnDestroy and destroys the window; left to the base destructor, the
    // handler would run after this class's part of the object was gone.
    BeforeDestruction();
    log_.push_back("window gone=" + std::string(HandleAllocated() ? "0" : "1"));
  }

private:
  std::vector<std::string>& log_;
};

// A subclasser in the manner of the placement keeper: replaces the window procedure and passes
// every message on with CallWindowProcW.
std::vector<std::string>* subclassLog = nullptr;
// A window procedure receives no context pointer of its own, so the form and the procedure to pass
// on to are kept in globals beside the log.
TForm* subclassedForm = nullptr;
WNDPROC previousProc = nullptr;
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // At WM_DESTROY the form still describes its window, as a placement keeper saving it needs.
  if (message == WM_DESTROY && subclassLog)
    subclassLog->push_back("subclass WM_DESTROY left=" + std::to_string(subclassedForm->Left()) +
                           " same window=" + (subclassedForm->Handle() == window ? "1" : "0"));
  // CallWindowProcW is needed rather than a direct call, since the value SetWindowLongPtrW returns
  // may be a handle that stands for a procedure and not its address.
  return CallWindowProcW(previousProc, window, message, wParam, lParam);
}

// Collects the texts the application would otherwise report for unhandled errors. The handler
// captures this, so the destructor has to take it off again. It resets to null instead of
// restoring an earlier handler, so two of these must not overlap.
struct TErrors {
  std::vector<std::string> messages;
  TErrors() {
    Application().OnException = [this](const std::string& text) { messages.push_back(text); };
  }
  ~TErrors() { Application().OnException = nullptr; }
};

}  // namespace

TEST(Form, LoadsInCreationOrderThenCreatesAndTearsDownInReverse) {
  std::vector<std::string> log;
  auto* form = new TLifeCycleForm(nullptr, log);
  EXPECT_EQ(log, (std::vector<std::string>{"loaded first", "loaded second", "create loading=0"}));

  subclassLog = &log;
  subclassedForm = form;
  form->SetBounds(30, 30, 200, 150);
  // Moved by the window manager, not through the form.
  SetWindowPos(form->Handle(), nullptr, 77, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  form->Show();
  // The form's own procedure still works behind the subclasser: the close box hides the form.
  SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form->Visible());
  form->Show();

  // Drops the three creation entries, so that the next comparison covers the teardown alone.
  log.clear();
  delete form;
  // The log is a local of this test, so the global pointer must not keep pointing at it once the
  // test returns.
  subclassLog = nullptr;
  // The form was showing before the delete, yet OnDestroy sees visible=0: hiding comes first, then
  // the handler, then the window, and the children go last, newest before oldest. Left is 77 and
  // not the 30 given to SetBounds, so it was read from the window while that still existed.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "destroy visible=0", "subclass WM_DESTROY left=77 same window=1",
                     "window gone=1", "destroyed second", "destroyed first"}));
}

TEST(Form, ErrorInOnCreateGoesToTheErrorBoxAndTheFormCarriesOn) {
  // Declared before the form, because the error is raised inside the form's constructor and the
  // handler has to be installed by then.
  TErrors errors;
  struct TFailingForm : TForm {
    TFailingForm() : TForm(nullptr) {
      OnCreate = [](TObject*) { throw Exception("作成に失敗しました"); };
      FinishLoading();
    }
    ~TFailingForm() override { BeforeDestruction(); }
  } form;
  // The text is thrown without a full stop and arrives with one, so the reporting path adds it.
  // The checks below show that the constructor still completed, with a window and with loading
  // ended.
  EXPECT_EQ(errors.messages, std::vector<std::string>{"作成に失敗しました."});
  EXPECT_NE(form.Handle(), nullptr);
  EXPECT_FALSE(form.Loading());
}

TEST(Form, BorderAndStayOnTopStylesReachTheWindow) {
  struct TCase {
    TBorderStyle border;
    TFormStyle formStyle;
    bool minimize, maximize;
    // Bits that must be set and bits that must be clear, for the style and the extended style. A
    // bit in neither mask is not checked.
    LONG_PTR styleOn, styleOff, exOn, exOff;
  };
  // The dialog case asks for both the minimize and the maximize box and expects neither: the
  // border style overrules the icons.
  const TCase cases[] = {
      {TBorderStyle::bsSizeToolWin, TFormStyle::fsStayOnTop, false, false,
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0},
      {TBorderStyle::bsDialog, TFormStyle::fsNormal, true, true, WS_CAPTION | WS_SYSMENU,
       WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_DLGMODALFRAME,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
      {TBorderStyle::bsSizeable, TFormStyle::fsNormal, true, true,
       WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
  };
  for (const TCase& c : cases) {
    TForm form(nullptr);
    form.SetBorderStyle(c.border);
    form.SetBorderIcons(true, c.minimize, c.maximize);
    form.SetFormStyle(c.formStyle);
    HWND window = form.Handle();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SCOPED_TRACE(static_cast<int>(c.border));
    // Compared with the whole mask and not with zero, because WS_CAPTION is made of two bits and
    // one of them alone would pass a non-zero test.
    EXPECT_EQ(style & c.styleOn, c.styleOn);
    EXPECT_EQ(style & c.styleOff, 0);
    EXPECT_EQ(ex & c.exOn, c.exOn);
    EXPECT_EQ(ex & c.exOff, 0);
    EXPECT_EQ(style & WS_CHILD, 0);
    // A form is a top-level window owned by the application's window, not a child of it.
    EXPECT_EQ(GetWindow(window, GW_OWNER), Application().Handle());
  }

  // Changed on a form that has its window already. (Wine does not take the topmost style off an
  // owned window again, so only the way there is checked.)
  TForm form(nullptr);
  form.Handle();
  form.SetFormStyle(TFormStyle::fsStayOnTop);
  // The handle is asked for anew in these checks, so they hold whether the change restyles the
  // window or makes another one.
  EXPECT_NE(GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  form.SetBorderStyle(TBorderStyle::bsSizeToolWin);
  EXPECT_NE(GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_NE(GetWindowLongPtrW(form.Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
}

TEST(Form, BoundsAreOuterScreenRectangleBeforeAndAfterTheWindowExists) {
  TForm form(nullptr);
  form.SetBounds(100, 120, 300, 200);
  RECT rect;
  GetWindowRect(form.Handle(), &rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 120);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);

  // A negative left edge is a valid position, partly off the primary screen, and must be neither
  // clamped nor taken for "not set".
  form.SetBounds(-40, 60, 250, 180);
  GetWindowRect(form.Handle(), &rect);
  EXPECT_EQ(rect.left, -40);
  EXPECT_EQ(rect.bottom - rect.top, 180);
  EXPECT_EQ(form.Left(), -40);
  EXPECT_EQ(form.Top(), 60);
  EXPECT_EQ(form.Width(), 250);
  EXPECT_EQ(form.Height(), 180);
  form.SetWidth(260);
  EXPECT_EQ(form.Width(), 260);
  EXPECT_EQ(form.Left(), -40);
}

TEST(Form, ClientSizeFollowsTheFinalBorderStyle) {
  TForm form(nullptr);
  // The client size is given before the border style that decides how thick the frame is. The
  // outer size must therefore follow the final style: worked out for the earlier border and then
  // kept, it would leave a client area other than 324 by 88.
  form.SetClientSize(324, 88);
  form.SetBorderStyle(TBorderStyle::bsDialog);
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 324);
  EXPECT_EQ(client.bottom, 88);
  form.SetClientSize(200, 100);
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
}

TEST(Form, WindowStateIsRecordedWhileHiddenAndShownWhenShowing) {
  TForm form(nullptr);
  form.SetBounds(10, 10, 300, 200);
  form.Handle();
  // Maximizing through ShowWindow would also make a hidden window appear, so the state is only
  // recorded here and applied by Show() below.
  form.SetWindowState(TWindowState::wsMaximized);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(IsZoomed(form.Handle()));

  form.Show();
  EXPECT_TRUE(IsZoomed(form.Handle()));
  form.SetWindowState(TWindowState::wsNormal);
  EXPECT_FALSE(IsZoomed(form.Handle()));
  EXPECT_EQ(form.WindowState(), TWindowState::wsNormal);
  form.SetWindowState(TWindowState::wsMinimized);
  EXPECT_TRUE(IsIconic(form.Handle()));
  EXPECT_EQ(form.WindowState(), TWindowState::wsMinimized);

  // Maximized by the window manager, not through the property: reading reflects it.
  ShowWindow(form.Handle(), SW_SHOWMAXIMIZED);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
  // Hiding must not lose the state: it still reads as maximized, although the window manager set
  // it.
  form.Hide();
  EXPECT_EQ(form.WindowState(), TWindowState::wsMaximized);
}

TEST(Form, ScreenCenterPlacesTheFormInTheMiddleOfTheScreenWhenShown) {
  TForm form(nullptr);
  form.SetBounds(5, 5, 240, 120);
  form.SetPosition(TPosition::poScreenCenter);
  form.Show();
  RECT rect;
  GetWindowRect(form.Handle(), &rect);
  // The tolerance of 1 covers the halves lost in integer division. On a screen 1920 wide, a form
  // 240 wide runs from 840 to 1080, and its middle is 960.
  EXPECT_NEAR((rect.left + rect.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_EQ(rect.right - rect.left, 240);
}

TEST(Form, CloseActionDecidesWhatClosingDoes) {
  struct TCase {
    TCloseAction action;
    bool visible, iconic;
  };
  // A minimized form still counts as visible, so caMinimize expects true for both flags.
  const TCase cases[] = {{TCloseAction::caHide, false, false},
                         {TCloseAction::caNone, true, false},
                         {TCloseAction::caMinimize, true, true}};
  for (const TCase& c : cases) {
    TForm form(nullptr);
    int closes = 0;
    form.OnClose = [&](TObject* sender, TCloseAction& action) {
      // The action arrives preset to caHide, so a handler that leaves it alone hides the form.
      EXPECT_EQ(action, TCloseAction::caHide);
      EXPECT_EQ(sender, &form);
      ++closes;
      action = c.action;
    };
    form.Show();
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    SCOPED_TRACE(static_cast<int>(c.action));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(form.Visible(), c.visible);
    EXPECT_EQ(IsIconic(form.Handle()) != FALSE, c.iconic);
  }
}

TEST(Form, CaFreeAndReleaseDeleteTheFormOnceQueuedMessagesAreHandled) {
  struct TWatchedForm : TForm {
    bool* gone;
    TWatchedForm(TComponent* owner, bool* flag) : TForm(owner), gone(flag) {}
    ~TWatchedForm() override {
      BeforeDestruction();
      *gone = true;
    }
  };
  TComponent owner(nullptr);

  bool closedGone = false;
  auto* closed = new TWatchedForm(&owner, &closedGone);
  closed->OnClose = [](TObject*, TCloseAction& action) { action = TCloseAction::caFree; };
  closed->Show();
  SendMessageW(closed->Handle(), WM_CLOSE, 0, 0);
  // The form must survive the message that closed it, since its own window procedure is still
  // running. The deletion waits for a queued message.
  EXPECT_FALSE(closedGone);

  bool releasedGone = false;
  auto* released = new TWatchedForm(&owner, &releasedGone);
  released->Release();
  EXPECT_FALSE(releasedGone);
  EXPECT_EQ(owner.ComponentCount(), 2);

  EXPECT_TRUE(PumpApplicationUntil([&] { return closedGone && releasedGone; }));
  // A form that is deleted takes itself off its owner's list, so the owner will not delete it a
  // second time.
  EXPECT_EQ(owner.ComponentCount(), 0);

  // A form deleted before its release message arrives is not deleted twice.
  bool deletedGone = false;
  auto* deleted = new TWatchedForm(&owner, &deletedGone);
  deleted->Release();
  delete deleted;
  // Gives the release message queued above its chance to arrive after the form is gone.
  PumpApplicationFor(50);
  EXPECT_TRUE(deletedGone);
}

TEST(Form, ShowModalDisablesOtherWindowsAndKeepsTimersRunning) {
  struct TCase {
    const char* name;
    int ticksBeforeEnd;
    bool closeBox;
    int expected;
  };
  const TCase cases[] = {{"modal result", 3, false, 7}, {"close box", 2, true, mrCancel}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm other(nullptr);
    other.Show();
    TForm modal(nullptr);
    TTimer timer(nullptr);
    timer.SetInterval(20);
    int ticks = 0;
    bool otherDisabledDuringModal = false;
    // ShowModal blocks until a result is set, so the timer is what ends it. Were timers not served
    // by the modal loop, the test would hang here.
    timer.OnTimer = [&](TObject*) {
      // Ticks before the form is showing or after it has closed do not count, which keeps the
      // total exact.
      if (!modal.Visible()) return;
      otherDisabledDuringModal = !IsWindowEnabled(other.Handle());
      if (++ticks == c.ticksBeforeEnd) {
        // Posted and not sent, so the close is handled by the modal loop after this handler has
        // returned. It ends on tick 2 with mrCancel; the other case sets 7 on tick 3, and
        // ShowModal returns that number.
        if (c.closeBox)
          PostMessageW(modal.Handle(), WM_CLOSE, 0, 0);
        else
          modal.SetModalResult(7);
      }
    };
    EXPECT_EQ(modal.ShowModal(), c.expected);
    EXPECT_EQ(ticks, c.ticksBeforeEnd);
    EXPECT_TRUE(otherDisabledDuringModal);
    EXPECT_TRUE(IsWindowEnabled(other.Handle()));
    EXPECT_FALSE(modal.Visible());
  }
}

TEST(Form, OnCloseWithCaNoneKeepsAModalFormOpen) {
  TForm modal(nullptr);
  TTimer timer(nullptr);
  timer.SetInterval(20);
  int closes = 0;
  modal.OnClose = [&](TObject*, TCloseAction& action) {
    // Refuses the first close and leaves the second at its preset action.
    if (++closes == 1) action = TCloseAction::caNone;
  };
  timer.OnTimer = [&](TObject*) {
    // Sets a result only while there is none. The second close can thus happen only if the refusal
    // put ModalResult back to mrNone, which is what the count of 2 proves.
    if (modal.Visible() && modal.ModalResult() == mrNone) modal.SetModalResult(mrOk);
  };
  EXPECT_EQ(modal.ShowModal(), mrOk);
  EXPECT_EQ(closes, 2);
}

TEST(Form, FontIsARealFontGivenToTheControls) {
  TForm form(nullptr);
  auto* list = new TListView(&form, &form);
  // A negative height asks GDI for the character height, a positive one for the cell height.
  form.SetFont("MS UI Gothic", -12, SHIFTJIS_CHARSET);
  ASSERT_NE(form.Font(), nullptr);
  LOGFONTW logFont{};
  ASSERT_EQ(GetObjectW(form.Font(), sizeof(logFont), &logFont), static_cast<int>(sizeof(logFont)));
  EXPECT_EQ(logFont.lfHeight, -12);
  EXPECT_EQ(logFont.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_STREQ(logFont.lfFaceName, L"MS UI Gothic");
  // Compares handles, not descriptions: the control must use the form's own font object and not an
  // equal copy.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(list->Handle(), WM_GETFONT, 0, 0)), form.Font());

  // A control created afterwards takes it too.
  auto* later = new TListView(&form, &form);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(later->Handle(), WM_GETFONT, 0, 0)), form.Font());
}
