/*
 * Drives a tray icon component through its setters and through posted callback messages, then
 * compares the shell requests, events and foreground calls that result with expected lists. The
 * fixture puts recording lambdas into replaceable call hooks; they note each call and pass it on
 * to Windows, so real icons, windows and menus are involved. Mouse input is imitated by posting to
 * the icon's hidden window and pumping the queue on the test's own thread. Checks that name
 * identifier 1 hold only if no icon took an identifier earlier in the process.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <windows.h>
#include <shellapi.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "components/StatIcon.h"
#include "support/DialogWatcher.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {
// Holds a copy of the record, since the pointer handed to the hook is only good during the call.
// Handles in the copy are plain values and may name destroyed objects later.
struct TRequest {
  DWORD kind;
  NOTIFYICONDATAW data;
  // Narrows the tip up to its terminator so it can be compared with ordinary string literals.
  std::string Tip() const { return Narrow(data.szTip); }
};

// Every test captures the shell requests (still passing them on to the shell) and the two
// input calls of ForceForegroundWindow.
class StatusIconTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application().SetTitle("Nimbrel");
    // Recorded before the call is forwarded, so the request is kept whatever the shell answers.
    ShellNotifyIconCall() = [this](DWORD kind, NOTIFYICONDATAW* data) {
      requests.push_back({kind, *data});
      return Shell_NotifyIconW(kind, data);
    };
    // Writes one line such as "attach 12 34", with the attaching thread first; the foreground test
    // compares these strings literally, so their format is part of its expectations.
    AttachThreadInputCall() = [this](DWORD from, DWORD to, BOOL attach) {
      calls.push_back((attach ? "attach " : "detach ") + std::to_string(from) + " " +
                      std::to_string(to));
      return AttachThreadInput(from, to, attach);
    };
    BringWindowToTopCall() = [this](HWND window) {
      calls.push_back("bring");
      broughtToTop = window;
      return BringWindowToTop(window);
    };
  }

  // A component as a form description makes it: properties first, then the end of loading.
  std::unique_ptr<TStatusIcon> Loaded(const std::string& hint = "Nimbrel", bool visible = true) {
    // With no owner passed, the unique_ptr alone decides when the icon dies, which lets tests
    // destroy it with reset(). The setters run before Loaded() and send nothing, so a visible icon
    // leaves exactly one NIM_ADD in requests and a hidden one leaves none.
    auto icon = std::make_unique<TStatusIcon>(nullptr);
    icon->SetHint(hint);
    icon->SetVisible(visible);
    icon->Loaded();
    return icon;
  }

  // Posts a callback as the shell does and lets the message loop handle it.
  static void Callback(const TStatusIcon& icon, UINT mouseMessage) {
    // In this callback form wParam carries the icon identifier and lParam the mouse message.
    // Posting instead of calling the window directly takes the event through the application's
    // message loop, which the error box test depends on.
    PostMessageW(icon.MessageWindow(), kStatusIconCallbackMessage, 1, mouseMessage);
    Application().ProcessMessages();
  }

  // In order of sending. Tests clear it after the setup they don't want to count, so indexes start
  // again at 0.
  std::vector<TRequest> requests;
  std::vector<std::string> calls;
  // The window of the latest bring call; the menu test uses it to see which window was raised.
  HWND broughtToTop = nullptr;
};

TEST_F(StatusIconTest, AddRequestCarriesTheFirstVersionRecord) {
  auto icon = Loaded("");
  ASSERT_EQ(requests.size(), 1u);
  const NOTIFYICONDATAW& data = requests[0].data;
  EXPECT_EQ(requests[0].kind, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(data.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
#ifndef _WIN64
  // On 32-bit, six 4-byte fields make 24 bytes and the 64-unit tip adds 128, giving 152. Handles
  // are wider on 64-bit, so the number holds only here.
  EXPECT_EQ(data.cbSize, 152u);
#endif
  EXPECT_EQ(data.hWnd, icon->MessageWindow());
  EXPECT_EQ(data.uID, 1u);
  // NIF_MESSAGE (1), NIF_ICON (2) and NIF_TIP (4) together: the add fills in all three parts.
  EXPECT_EQ(data.uFlags, 7u);
  // WM_APP (0x8000) plus 100. The literal pins the value, which comparing with the constant alone
  // would not do.
  EXPECT_EQ(data.uCallbackMessage, 0x8064u);
  EXPECT_EQ(data.hIcon, Application().Icon());  // an empty own icon falls back to the application's
  EXPECT_EQ(requests[0].Tip(), "Nimbrel");      // an empty hint falls back to the title
  EXPECT_TRUE(icon->IconAdded());
}

TEST_F(StatusIconTest, TipIsCutAtSixtyThreeUnits) {
  const std::string seventy(70, 'a');
  // The tip field has 64 units, one of them for the terminator. 62 letters leave room for one more
  // unit, so the next character decides the case: one unit fits, a surrogate pair does not.
  const std::string b62(62, 'b');
  struct {
    std::string hint, tip;
  } cases[] = {
      {seventy, seventy.substr(0, 63)},
      {b62 + "あい", b62 + "あ"},        // "あ" is the 63rd unit
      {b62 + "\U0001F381", b62},         // a character of two units across the limit: left out
      {b62 + "c\U0001F381", b62 + "c"},  // one that would start at the 64th
      {std::string(63, 'c'), std::string(63, 'c')},
      {"ツール", "ツール"},
  };
  // Starts with a hint that no case uses, because SetHint sends only when the text changes;
  // neighbouring cases differ for the same reason.
  auto icon = Loaded("x");
  for (const auto& c : cases) {
    requests.clear();
    icon->SetHint(c.hint);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(requests[0].Tip(), c.tip) << c.hint;
    // The last unit must stay zero even when the other 63 are filled, or the shell would read past
    // the tip.
    EXPECT_EQ(requests[0].data.szTip[63], L'\0');
  }
}

TEST_F(StatusIconTest, OwnIconIsACopyAndEmptyingItFallsBackToTheApplicationIcon) {
  auto icon = Loaded();
  TIcon source;
  // LoadIconW returns a shared system icon, which must not be destroyed; CopyIcon makes a separate
  // one for source to hold.
  source.SetHandle(CopyIcon(LoadIconW(nullptr, IDI_WARNING)));
  requests.clear();
  icon->SetIcon(&source);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(icon->Icon()->Empty());
  // Different handles show that the icon took a copy, so later changes to source's handle don't
  // reach it.
  EXPECT_NE(icon->Icon()->Handle(), source.Handle());
  EXPECT_EQ(requests[0].data.hIcon, icon->Icon()->Handle());

  icon->SetIcon(icon->Icon());  // its own icon object: nothing
  EXPECT_EQ(requests.size(), 1u);

  // A null source empties the icon's own image but is still a change, so a modify request goes out
  // with the fallback handle.
  icon->SetIcon(nullptr);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(icon->Icon()->Empty());
  EXPECT_EQ(requests[1].data.hIcon, Application().Icon());
}

TEST_F(StatusIconTest, IdentifiersAreSlotsNeverReused) {
  // The temporary is added and deleted within this statement and uses up identifier 1. The next
  // icon must get 2 even though 1 is free again.
  Loaded("first").reset();
  auto second = Loaded("second");
  auto third = Loaded("third");
  ASSERT_EQ(requests.size(), 4u);  // add, delete, add, add
  EXPECT_EQ(requests[1].kind, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(requests[1].data.uID, 1u);
  EXPECT_EQ(requests[2].data.uID, 2u);
  EXPECT_EQ(requests[3].data.uID, 3u);

  // Two live instances: each request names only its own icon and its own window.
  requests.clear();
  third->SetHint("third, changed");
  // Hiding sends the delete at once, while the component and its window live on; IconAdded() then
  // turns false.
  second->SetVisible(false);
  third->SetVisible(false);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].data.uID, 3u);
  EXPECT_EQ(requests[0].data.hWnd, third->MessageWindow());
  EXPECT_EQ(requests[1].kind, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(requests[1].data.uID, 2u);
  EXPECT_EQ(requests[1].data.hWnd, second->MessageWindow());
  EXPECT_EQ(requests[2].data.uID, 3u);
  EXPECT_NE(second->MessageWindow(), third->MessageWindow());
  EXPECT_FALSE(second->IconAdded());
}

TEST_F(StatusIconTest, SettersSendOnlyOnARealChange) {
  auto icon = Loaded("Nimbrel");
  requests.clear();
  icon->SetHint("Nimbrel");
  icon->SetVisible(true);
  EXPECT_TRUE(requests.empty());

  icon->SetHint("nimbrel");  // case counts
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, static_cast<DWORD>(NIM_MODIFY));

  icon->SetVisible(false);
  icon->SetHint("hidden");  // stored only; the next add carries it
  // Neither setter may send while hidden. The count of 2 below is the modify for "nimbrel" plus
  // the delete, and the repeated SetVisible(false) adds nothing.
  icon->SetIcon(nullptr);
  icon->SetVisible(false);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, static_cast<DWORD>(NIM_DELETE));
  icon->SetVisible(true);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].kind, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(requests[2].Tip(), "hidden");
}

TEST_F(StatusIconTest, NothingIsSentBeforeTheEndOfLoadingNorWhenLoadedHidden) {
  auto icon = std::make_unique<TStatusIcon>(nullptr);
  EXPECT_TRUE(icon->Initializing());
  icon->SetHint("a");
  // Visibility flips several times before loading ends; only the last state, hidden, matters when
  // Loaded() runs.
  icon->SetVisible(false);
  icon->SetVisible(true);
  icon->SetVisible(false);
  EXPECT_TRUE(requests.empty());
  icon->Loaded();
  EXPECT_FALSE(icon->Initializing());
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(icon->IconAdded());
  icon.reset();  // destroyed hidden: no delete either
  EXPECT_TRUE(requests.empty());
}

TEST_F(StatusIconTest, AFailedAddStillCountsAsAdded) {
  // Replaces the fixture's hook with one that refuses each request and keeps it from the shell.
  ShellNotifyIconCall() = [this](DWORD kind, NOTIFYICONDATAW* data) {
    requests.push_back({kind, *data});
    return FALSE;
  };
  auto icon = Loaded();
  // The refused add must still leave the icon marked as added: a changed hint then gives
  // NIM_MODIFY, not a second NIM_ADD.
  icon->SetHint("changed");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, static_cast<DWORD>(NIM_MODIFY));
}

TEST_F(StatusIconTest, DestructionDeletesTheIconAndTheWindow) {
  auto icon = Loaded();
  // Read beforehand, as the icon can't be asked for its window once it is destroyed.
  const HWND window = icon->MessageWindow();
  requests.clear();
  icon.reset();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(requests[0].data.uID, 1u);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(StatusIconTest, TaskbarCreatedBroadcastAddsTheIconAgain) {
  auto shown = Loaded("shown");
  auto hidden = Loaded("hidden", false);
  requests.clear();
  // A broadcast reaches top-level windows only, so the icon's hidden window must not be a
  // message-only one. Both icons' windows receive it, yet just the visible icon may answer, hence
  // the single request below.
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  Application().ProcessMessages();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(requests[0].data.uID, 1u);
  EXPECT_EQ(requests[0].Tip(), "shown");
  EXPECT_TRUE(shown->IconAdded());
}

TEST_F(StatusIconTest, HiddenWindowIsFoundByClassAndTitleAndAnswersOtherMessagesByDefault) {
  auto icon = Loaded();
  // FindWindowW also searches top-level windows only and returns the first match, so no other
  // window of this class and title may exist while this runs.
  EXPECT_EQ(FindWindowW(THiddenWindow::kClassName, Widen(kStatusIconWindowTitle).c_str()),
            icon->MessageWindow());
  EXPECT_EQ(WindowTextOf(icon->MessageWindow()), kStatusIconWindowTitle);
  EXPECT_EQ(SendMessageW(icon->MessageWindow(), kStatusIconCallbackMessage, 1, WM_MOUSEMOVE), 0);
}

// Records the events of an icon as text, in order.
struct TEventLog {
  std::vector<std::string> events;
  // The handlers keep a pointer to this log, so the icon must raise no event once the log is gone.
  void Bind(TStatusIcon& icon) {
    // Every button other than mbLeft is written as "right"; a middle button event would therefore
    // show up under that name.
    auto button = [](TMouseButton b) { return b == TMouseButton::mbLeft ? "left" : "right"; };
    icon.OnMouseDown = [this, button](TObject*, TMouseButton b, TShiftState, int, int) {
      events.push_back(std::string("down ") + button(b));
    };
    icon.OnMouseUp = [this, button](TObject*, TMouseButton b, TShiftState, int, int) {
      events.push_back(std::string("up ") + button(b));
    };
    icon.OnMouseMove = [this](TObject*, TShiftState, int, int) { events.push_back("move"); };
    icon.OnDblClick = [this](TObject*) { events.push_back("dblclick"); };
  }
};

TEST_F(StatusIconTest, EachCallbackRaisesOnlyTheEventOfItsRow) {
  auto icon = Loaded();
  TEventLog log;
  log.Bind(*icon);
  struct {
    UINT message;
    std::vector<std::string> events;
  } cases[] = {
      {WM_MOUSEMOVE, {"move"}},
      {WM_LBUTTONDOWN, {"down left"}},
      {WM_LBUTTONUP, {"up left"}},
      {WM_LBUTTONDBLCLK, {"dblclick"}},
      {WM_RBUTTONDOWN, {"down right"}},
      {WM_RBUTTONUP, {"up right"}},
      {WM_RBUTTONDBLCLK, {}},
      {WM_MBUTTONDOWN, {}},
      {WM_MBUTTONUP, {}},
      {WM_MBUTTONDBLCLK, {}},
  };
  // The whole list is compared, so an extra event fails as well as a lost one. A left double
  // click, for example, must give "dblclick" without a "down left" beside it.
  for (const auto& c : cases) {
    log.events.clear();
    Callback(*icon, c.message);
    EXPECT_EQ(log.events, c.events) << std::hex << c.message;
  }
}

TEST_F(StatusIconTest, EventsReceiveTheCursorAndTheShiftStateOfTheKeyboard) {
  auto icon = Loaded();
  struct {
    std::vector<BYTE> down;  // keys whose state byte has bit 0x80
    TShiftState shift;
  } cases[] = {
      {{}, 0},
      {{VK_SHIFT}, ssShift},
      {{VK_MENU}, ssAlt},
      {{VK_CONTROL}, ssCtrl},
      {{VK_LBUTTON}, ssLeft},
      {{VK_RBUTTON}, ssRight},
      {{VK_SHIFT, VK_CONTROL, VK_MENU, VK_LBUTTON, VK_RBUTTON},
       ssShift | ssCtrl | ssAlt | ssLeft | ssRight},
      {{VK_MBUTTON, VK_LSHIFT, VK_CAPITAL}, 0},  // none of them counts
  };
  // A value no row expects, so an event that isn't raised can't pass as the empty shift state of
  // the first row.
  TShiftState seen = 0xFFFF;
  int seenX = -1, seenY = -1;
  icon->OnMouseMove = [&](TObject* sender, TShiftState shift, int x, int y) {
    EXPECT_EQ(sender, icon.get());
    seen = shift;
    seenX = x;
    seenY = y;
  };
  SetCursorPos(210, 160);
  // Read back because Windows may confine the requested position to the screen; the events are
  // compared with where the cursor really is.
  POINT cursor{};
  GetCursorPos(&cursor);
  for (const auto& c : cases) {
    BYTE keys[256] = {};
    // Bit 0x80 means held down, bit 0x01 means toggled on. Num Lock is toggled in every row, so
    // testing a state byte for non-zero would be wrong.
    keys[VK_NUMLOCK] = 0x01;  // a toggled key is not down
    for (BYTE key : c.down) keys[key] = 0x80;
    // Replaces this thread's whole key table, so keys of the previous row don't carry over.
    // VK_LSHIFT alone leaves VK_SHIFT clear, which is why the last row expects 0.
    SetKeyboardState(keys);
    Callback(*icon, WM_MOUSEMOVE);
    EXPECT_EQ(seen, c.shift);
  }
  EXPECT_EQ(seenX, cursor.x);
  EXPECT_EQ(seenY, cursor.y);
}

TEST_F(StatusIconTest, SequenceOfLeftClicksRaisesItsEventsInOrderAndOpensTheMenuOnce) {
  auto icon = Loaded();
  TEventLog log;
  log.Bind(*icon);
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  item->SetCaption("表示(&S)");
  menu.Items()->Add(item);
  icon->SetLeftPopupMenu(&menu);

  // Created before the messages, because an open popup menu holds this thread in its own loop
  // until it closes.
  TMenuWatcher watcher(ChooseMenuItem(-1));
  // The order Windows uses for a double click: the second press arrives as WM_LBUTTONDBLCLK,
  // followed by its own button-up. The menu must open once for all four, counted below by the
  // single "bring".
  for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
    Callback(*icon, message);
  EXPECT_TRUE(watcher.Wait());
  EXPECT_EQ(log.events, (std::vector<std::string>{"down left", "up left", "dblclick", "up left"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "bring"), 1);
  EXPECT_EQ(broughtToTop, Application().Handle());
}

TEST_F(StatusIconTest, MenuStepReadsThePropertyAfterTheHandlerAndNeedsAutoPopup) {
  auto icon = Loaded();
  TPopupMenu menu(nullptr);
  std::vector<std::string> order;
  for (const char* caption : {"表示(&S)", "-", "終了(&X)"}) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    item->OnClick = [&order, caption](TObject*) {
      order.push_back(std::string("click ") + caption);
    };
    menu.Items()->Add(item);
  }

  // AutoPopup off: the event, but no menu and no foreground step.
  menu.SetAutoPopup(false);
  icon->SetRightPopupMenu(&menu);
  icon->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    order.push_back("down");
  };
  {
    // The inner scope ends this watcher before the next one starts, so the two can't both act on
    // the second menu.
    TMenuWatcher watcher(ChooseMenuItem(-1), 300);
    Callback(*icon, WM_RBUTTONDOWN);
    EXPECT_FALSE(watcher.Wait());
  }
  EXPECT_EQ(order, std::vector<std::string>{"down"});
  EXPECT_TRUE(calls.empty());

  // The handler itself assigns the menu and turns AutoPopup on: the step sees the new values,
  // and the menu is not open while the handler runs.
  order.clear();
  icon->SetRightPopupMenu(nullptr);
  icon->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    // "#32768" is the window class of Windows menus. Finding one here would mean the menu had
    // opened before the handler ran.
    order.push_back(WaitForProcessWindow("#32768", 0) ? "down, menu open" : "down");
    menu.SetAutoPopup(true);
    icon->SetRightPopupMenu(&menu);
  };
  SetCursorPos(300, 200);
  // Index 1 picks 終了(&X), as the expected click shows: counting starts at 0 with 表示(&S) and passes
  // over the separator.
  TMenuWatcher watcher(ChooseMenuItem(1));
  Callback(*icon, WM_RBUTTONDOWN);
  ASSERT_TRUE(watcher.Wait());
  EXPECT_EQ(order, (std::vector<std::string>{"down", "click 終了(&X)"}));
  // The menu opens where the cursor was placed before the callback.
  EXPECT_EQ(watcher.Origin().x, 300);
  EXPECT_EQ(watcher.Origin().y, 200);
  // The press with AutoPopup off left calls empty, so the single "bring" belongs to the second
  // press.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "bring"), 1);
}

// The handler or the pumps of the menu step may destroy the icon or its menu: the step then ends
// without touching either (today's menu, built from what is left, would show, or the program
// crash).
TEST_F(StatusIconTest, AMenuStepEndsWhenTheIconOrItsMenuIsDestroyedOnTheWay) {
  enum class TGone { IconInHandler, MenuInHandler, IconInPump, MenuInPump };
  const struct {
    const char* name;
    TGone gone;
  } cases[] = {
      {"icon destroyed by the handler", TGone::IconInHandler},
      {"menu destroyed by the handler", TGone::MenuInHandler},
      {"icon destroyed in the pump", TGone::IconInPump},
      {"menu destroyed in the pump", TGone::MenuInPump},
  };
  for (const auto& c : cases) {
    // Built anew for each row, because each row destroys either the menu or the icon.
    auto menu = std::make_unique<TPopupMenu>(nullptr);
    auto* item = new TMenuItem(menu.get());
    item->SetCaption("表示(&S)");
    menu->Items()->Add(item);
    std::unique_ptr<TStatusIcon> icon = Loaded();
    icon->SetRightPopupMenu(menu.get());
    const TGone gone = c.gone;
    // A message that the pump before the menu handles.
    THiddenWindow pumped([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // Other messages, including those sent while the window is being created, need the default
      // handling.
      if (message != WM_APP) return DefWindowProcW(hwnd, message, wParam, lParam);
      if (gone == TGone::IconInPump)
        icon.reset();
      else
        menu.reset();
      return 0;
    });
    HWND pumpedWindow = pumped.Handle();
    // Takes icon and menu by reference so that it can reset them, but the choice and the window
    // handle by value. In the pump cases it only posts WM_APP: the message waits in the queue
    // until the handler has returned, so the destruction falls into the menu step's pump and not
    // into the handler.
    icon->OnMouseDown = [&icon, &menu, gone, pumpedWindow](TObject*, TMouseButton, TShiftState, int,
                                                           int) {
      if (gone == TGone::IconInHandler)
        icon.reset();  // destroys this handler too: nothing of it is used afterwards
      else if (gone == TGone::MenuInHandler)
        menu.reset();
      else
        PostMessageW(pumpedWindow, WM_APP, 0, 0);
    };
    TMenuWatcher watcher(ChooseMenuItem(-1), 1000);
    PostMessageW(icon->MessageWindow(), kStatusIconCallbackMessage, 1, WM_RBUTTONDOWN);
    Application().ProcessMessages();
    EXPECT_FALSE(watcher.Wait()) << c.name;
    // Confirms that the intended object really was destroyed; without this, a row whose reset
    // never ran could pass merely because no menu appeared.
    EXPECT_TRUE(gone == TGone::IconInHandler || gone == TGone::IconInPump ? !icon : !menu)
        << c.name;
  }
}

// A window on a thread of its own that makes itself the foreground window.
class TForegroundThread {
public:
  // The window is created on the new thread because a window belongs to the thread that creates
  // it, and ForceForegroundWindow must meet a foreground window of another thread. window_ and
  // threadId_ are set before the event is signalled, so the getters can read them once the
  // constructor's wait succeeds.
  TForegroundThread() {
    thread_ = std::thread([this] {
      window_ = CreateWindowExW(0, L"STATIC", L"foreground", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
      SetForegroundWindow(window_);
      threadId_ = GetCurrentThreadId();
      SetEvent(ready_);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // A message posted to a thread has no window, so DispatchMessageW would deliver it
        // nowhere; it has to be handled in the loop itself.
        if (msg.message == WM_APP) {
          SetForegroundWindow(window_);
          SetEvent(ready_);
        }
        DispatchMessageW(&msg);
      }
      // Only the creating thread may destroy a window, so this happens here and not in the
      // destructor.
      DestroyWindow(window_);
    });
    WaitForSingleObject(ready_, 5000);
  }
  ~TForegroundThread() {
    // WM_QUIT makes GetMessageW return 0 and ends the loop. The event is closed only after the
    // join, because the thread may signal it until then.
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(ready_);
  }
  DWORD ThreadId() const { return threadId_; }
  HWND Window() const { return window_; }
  // Makes the window the foreground window again.
  void TakeForeground() {
    // The event stays signalled from the previous use. Resetting it after the post could wipe out
    // the new signal, and not resetting it would let the wait return at once.
    ResetEvent(ready_);
    PostThreadMessageW(threadId_, WM_APP, 0, 0);
    WaitForSingleObject(ready_, 5000);
  }

private:
  // Manual reset, initially not signalled. It is initialised before the constructor body starts
  // the thread that uses it.
  HANDLE ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
};

TEST_F(StatusIconTest, ForceForegroundWindowAttachesOnlyAcrossThreads) {
  HWND ours = CreateWindowExW(0, L"STATIC", L"ours", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, nullptr, nullptr);
  const std::string us = std::to_string(GetCurrentThreadId());

  // The foreground window belongs to this thread here, so no attach may be recorded, only the
  // bring.
  SetForegroundWindow(ours);
  ASSERT_EQ(GetForegroundWindow(), ours);
  EXPECT_TRUE(ForceForegroundWindow(ours));
  EXPECT_EQ(calls, std::vector<std::string>{"bring"});

  calls.clear();
  TForegroundThread other;
  // A precondition: Windows may refuse a foreground change, and then the call below would have no
  // other thread to attach to.
  ASSERT_EQ(GetForegroundWindow(), other.Window());
  const std::string them = std::to_string(other.ThreadId());
  EXPECT_TRUE(ForceForegroundWindow(ours));
  EXPECT_EQ(calls, (std::vector<std::string>{"attach " + us + " " + them, "bring",
                                             "detach " + us + " " + them}));

  // The step between throws: the detaching call is still made and the error goes on.
  calls.clear();
  // The previous call gave the foreground to ours. The other thread must take it back, or the
  // attach whose undoing is checked here would not take place.
  other.TakeForeground();
  ASSERT_EQ(GetForegroundWindow(), other.Window());
  BringWindowToTopCall() = [this](HWND) -> BOOL {
    calls.push_back("bring");
    throw std::runtime_error("bring failed");
  };
  EXPECT_THROW(ForceForegroundWindow(ours), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"attach " + us + " " + them, "bring",
                                             "detach " + us + " " + them}));
  DestroyWindow(ours);
}

TEST_F(StatusIconTest, ErrorInAHandlerReachesTheStandardErrorBoxAndTheProgramGoesOn) {
  auto icon = Loaded();
  int doubleClicks = 0;
  icon->OnDblClick = [&](TObject*) {
    // Throws on the first double click only, so the second can show that callbacks still arrive
    // after the error.
    if (++doubleClicks == 1) throw Exception("C:\\Nimbrel\\Nimbrel.ini に書き込めません");
  };
  TDialogWatcher watcher;
  Callback(*icon, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(watcher.Wait());
  EXPECT_EQ(watcher.Caption(), "Nimbrel");
  // The box shows the message with a full stop added, since the thrown text ends without one.
  EXPECT_EQ(watcher.Text(), "C:\\Nimbrel\\Nimbrel.ini に書き込めません.");
  EXPECT_EQ(watcher.Icon(), LoadIconW(nullptr, IDI_ERROR));

  Callback(*icon, WM_LBUTTONDBLCLK);
  EXPECT_EQ(doubleClicks, 2);
  EXPECT_TRUE(IsWindow(icon->MessageWindow()));
}
}  // namespace
