#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "support/MessagePump.h"
#include "NimbrelVersion.h"
#include "app/FormAboutU.h"
#include "app/RuleLists.h"
#include "app/FormMainU.h"
#include "components/LocKeep.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/Menus.h"
#include "ui/Paths.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {

// Steps run in order from a thread timer, so from inside whatever message loop is running (the
// modal loops of the boxes included). A step returns true when it is done; the next one runs at
// a later tick. Every wait is bounded: past the limit the script ends every open box.
class TScript {
public:
  using TStep = std::function<bool()>;

  // Build the script on the thread that will run the modal loop, and before entering it: the timer
  // belongs to the calling thread, and its ticks arrive through that thread's message loop. One
  // script may exist at a time, because current_ holds a single pointer.
  explicit TScript(std::vector<TStep> steps, DWORD limitMs = 8000)
      : steps_(std::move(steps)), limit_(limitMs) {
    current_ = this;
    start_ = GetTickCount();
    // With no window the timer gets an id chosen by Windows; the returned value is the one
    // KillTimer needs.
    timer_ = SetTimer(nullptr, 0, 50, &TScript::Tick);
  }
  // Tests declare the script after the locals its steps capture, so it is destroyed first and no
  // tick can reach a dead local.
  ~TScript() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Finished() const { return next_ >= steps_.size(); }
  bool TimedOut() const { return timedOut_; }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept {
    TScript* self = current_;
    // While a step is running, a tick from a message loop inside it must not start that step
    // again.
    if (!self || self->Finished() || self->running_) return;
    // The limit covers the whole script, not one step. Unsigned subtraction survives the wrap of
    // the tick count: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    if (GetTickCount() - self->start_ > self->limit_) {
      self->timedOut_ = true;
      // This makes Finished() true as well, so a test has to check TimedOut() to tell a completed
      // script from an abandoned one.
      self->next_ = self->steps_.size();
      for (HWND box : AboutBoxes())
        if (TForm* form = TForm::FromHandle(box)) form->SetModalResult(mrCancel);
      return;
    }
    // A step may open a modal loop that runs later steps; it moves the script on first.
    const size_t index = self->next_;
    self->running_ = true;
    bool done = false;
    // Tick is noexcept, so an exception leaving it would end the process. A step that throws is
    // recorded as a failure and counted as done, and the script goes on.
    try {
      done = self->steps_[index]();
    } catch (...) {
      ADD_FAILURE() << "step " << index << " raised";
      done = true;
    }
    self->running_ = false;
    // A step that called Advance has already been counted. If step 0 advances and step 1 finishes
    // inside its nested loop, next_ is 2 when step 0 returns; adding one again would skip step 2.
    if (done && self->next_ == index) ++self->next_;
  }

public:
  // Moves on to the next step now; for a step that is about to run a modal loop of its own.
  void Advance() {
    ++next_;
    running_ = false;
  }

  // The visible About boxes of this thread, topmost first.
  static std::vector<HWND> AboutBoxes() {
    std::vector<HWND> boxes;
    EnumThreadWindows(GetCurrentThreadId(), &TScript::CollectAboutBox,
                      reinterpret_cast<LPARAM>(&boxes));
    return boxes;
  }

private:
  // Returning TRUE keeps the enumeration going, so several open boxes are all collected. The list
  // is the caller's local vector, valid because the enumeration finishes before EnumThreadWindows
  // returns.
  static BOOL CALLBACK CollectAboutBox(HWND window, LPARAM list) noexcept {
    if (IsWindowVisible(window) && WindowTextOf(window) == "バージョン情報" &&
        TForm::FromHandle(window))
      reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
  }

  // A timer callback receives no user pointer, so Tick finds its script here.
  static inline TScript* current_ = nullptr;
  std::vector<TStep> steps_;
  size_t next_ = 0;
  bool running_ = false;
  bool timedOut_ = false;
  DWORD start_ = 0;
  DWORD limit_;
  UINT_PTR timer_ = 0;
};

// The keys are posted, not sent, so they pass through the modal loop like typed ones, after the
// calling step has returned. They go to the focused control if it lies inside the box, otherwise
// to the box itself.
void PressKey(HWND box, WPARAM key) {
  HWND focus = GetFocus();
  HWND target = focus && GetAncestor(focus, GA_ROOT) == box ? focus : box;
  PostMessageW(target, WM_KEYDOWN, key, 1);
  // Bits 30 and 31 mark a key that was down and is being released; the low 1 is the repeat count.
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

std::string ControlText(HWND window) { return WindowTextOf(window); }

TEST(FormAbout, ShowsTheNameTheVersionAndOneDefaultOkButtonInAFixedDialogFrame) {
  TFormAbout about(nullptr);
  EXPECT_EQ(about.Caption(), "バージョン情報");
  EXPECT_EQ(about.LVersion->Caption(), "Version " NIMBREL_VERSION);
  EXPECT_EQ(about.Label1->Caption(), "Nimbrel");
  EXPECT_FALSE(about.Label2->Caption().empty());
  EXPECT_EQ(about.LSettings->Caption(), "設定ファイル: " + SettingsFileName());
  EXPECT_EQ(about.Button1->Caption(), "OK");
  EXPECT_EQ(ControlText(about.Button1->Handle()), "OK");
  EXPECT_EQ(GetWindowLongPtrW(about.Button1->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(about.Button1->ModalResult(), mrOk);

  HWND window = about.Handle();
  RECT client;
  GetClientRect(window, &client);
  EXPECT_GE(client.right, 324);  // wider only for a long settings path
  EXPECT_EQ(client.bottom, 108);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  EXPECT_FALSE(IsWindowVisible(window));

  // The controls sit where the description puts them, in the client area.
  const struct {
    HWND control;
    int left, top;
  } places[] = {{about.Label1->Handle(), 64, 8},
                {about.PaintBox->Handle(), 16, 24},
                {about.LVersion->Handle(), 64, 48},
                {about.Label2->Handle(), 64, 64},
                {about.LSettings->Handle(), 16, 88}};
  for (const auto& p : places) {
    RECT rect;
    GetWindowRect(p.control, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, p.left);
    EXPECT_EQ(rect.top, p.top);
  }
  // The button keeps to the right of the texts beside it, 9 px from the box's edge.
  RECT button;
  GetWindowRect(about.Button1->Handle(), &button);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
  EXPECT_GE(button.left, 240);
  EXPECT_EQ(button.top, 56);
  EXPECT_LE(button.right + 9, client.right);
}

// Calls the paint handler directly and compares it, pixel by pixel, with the icon drawn at 32 by
// 32 on an identical canvas. The 48-pixel canvas leaves a grey margin, so a larger or shifted
// drawing shows up too.
TEST(FormAbout, ThePaintBoxShowsTheApplicationIconAtItsOwnSize) {
  TFormAbout about(nullptr);
  HICON icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);

  // Paints into a 48 by 48 grey bitmap; returns its pixels.
  auto paint = [](const std::function<void(HDC)>& draw) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Compatible with the screen, not with dc: a new memory DC holds a monochrome bitmap, and the
    // colours would be lost.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 48);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, 48, 48};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    draw(dc);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) pixels.push_back(GetPixel(dc, x, y));
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
  };
  const auto painted = paint([&](HDC dc) { about.PaintBox->OnPaint(about.PaintBox, dc); });
  const auto expected =
      paint([&](HDC dc) { DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL); });
  const auto blank = paint([](HDC) {});
  EXPECT_EQ(painted, expected);
  // Guards against both drawings having failed and left plain grey.
  EXPECT_NE(painted, blank);
  DestroyIcon(icon);
}

TEST(FormAbout, OpensCentredOnTheScreenWhereverItsOwnerIsEnterClosesItAndEscDoesNothing) {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
            screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Opposite corners: a box centred on its owner would miss the screen's centre in both cases.
  const POINT ownerPlaces[] = {{0, 0}, {screenWidth - 200, screenHeight - 150}};
  for (const POINT& place : ownerPlaces) {
    SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
    TForm owner(nullptr);
    owner.SetBounds(place.x, place.y, 200, 150);
    owner.Show();
    auto* about = new TFormAbout(&owner);
    // Filled in while the box is open, since it is hidden again by the time ShowModal returns.
    RECT shown{};
    bool openAfterEsc = false;
    DWORD escAt = 0;
    TScript script({
        [&] {
          const auto boxes = TScript::AboutBoxes();
          if (boxes.empty()) return false;
          GetWindowRect(boxes[0], &shown);
          PressKey(boxes[0], VK_ESCAPE);
          escAt = GetTickCount();
          return true;
        },
        [&] {
          // Gives the posted Esc time to be handled. Returning false keeps the message loop
          // turning, where a sleep would block it.
          if (GetTickCount() - escAt < 300) return false;
          openAfterEsc = about->Visible() && about->ModalResult() == mrNone;
          PressKey(about->Handle(), VK_RETURN);
          return true;
        },
    });
    EXPECT_EQ(about->ShowModal(), mrOk);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(openAfterEsc);
    EXPECT_FALSE(about->Visible());
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    EXPECT_EQ(shown.left, (screenWidth - width) / 2);
    EXPECT_EQ(shown.top, (screenHeight - height) / 2);
  }
}

// The main window with the settings file beside the executable as a first run finds it.
class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    settings = ExecutableDirectory() + "Nimbrel.ini";
    DeleteFileW(Widen(settings).c_str());
  }
  void TearDown() override {
    // Destroying the window writes its bounds to the file, so this must come before the deletion
    // or the file would be left for the next test.
    main.reset();
    DeleteFileW(Widen(settings).c_str());
  }

  std::string settings;
  std::unique_ptr<TNimbrelWin> main;
};

std::vector<std::string> Section(const std::string& file, const char* section) {
  return ProfileSection(file, section);
}

TEST_F(MainWindowTest, KeepsItsBoundsInTheSectionLocationsOfTheSettingsFile) {
  main = std::make_unique<TNimbrelWin>(nullptr);
  ASSERT_NE(main->LocationKeeper, nullptr);
  EXPECT_EQ(main->Components(0), main->ListView);
  EXPECT_EQ(main->Components(1), main->LocationKeeper);
  EXPECT_FALSE(main->LocationKeeper->CheckCmdShow());
  EXPECT_TRUE(main->LocationKeeper->Enabled());
  EXPECT_EQ(main->LocationKeeper->KeepPlace(), TKeepPlace::kpIniFile);
  EXPECT_EQ(main->LocationKeeper->KeepStyle(), ksBounds);
  EXPECT_EQ(main->LocationKeeper->ProductName(), "Velmor");
  EXPECT_EQ(main->LocationKeeper->ProviderName(), "Velmor Program Settings");
  EXPECT_EQ(main->LocationKeeper->FileName(), SettingsFileName());
  EXPECT_EQ(main->LocationKeeper->SectionName(), "Locations");
  EXPECT_EQ(main->Left(), 195);
  EXPECT_EQ(main->Top(), 110);
  EXPECT_EQ(main->Width(), 160);
  EXPECT_EQ(main->Height(), 160);
  main.reset();
  EXPECT_EQ(Section(settings, "Locations"),
            (std::vector<std::string>{"Left=195", "Top=110", "Width=160", "Height=160"}));

  // Only two of the four values change; Top is still the 110 saved by the first window, which
  // shows that each value is read separately.
  WritePrivateProfileStringW(L"Locations", L"Left", L"300", Widen(settings).c_str());
  WritePrivateProfileStringW(L"Locations", L"Height", L"240", Widen(settings).c_str());
  main = std::make_unique<TNimbrelWin>(nullptr);
  EXPECT_EQ(main->Left(), 300);
  EXPECT_EQ(main->Top(), 110);
  EXPECT_EQ(main->Height(), 240);
}

TEST_F(MainWindowTest, EachAboutCommandOpensItsOwnBoxAndReleasesItWhenItCloses) {
  main = std::make_unique<TNimbrelWin>(nullptr);
  const int components = main->ComponentCount();
  HWND first = nullptr, second = nullptr;
  size_t openTogether = 0;
  // Lets the first step reach the script that contains it; it is set before the command that
  // starts the loop.
  TScript* running = nullptr;
  TScript script({
      [&] {
        const auto boxes = TScript::AboutBoxes();
        if (boxes.empty()) return false;
        first = boxes[0];
        EXPECT_EQ(main->ComponentCount(), components + 1);
        // A second About command while the first box is open: its modal loop runs the next steps.
        running->Advance();
        main->MAboutClick(main->MAbout);
        return true;
      },
      [&] {
        const auto boxes = TScript::AboutBoxes();
        if (boxes.size() < 2) return false;
        openTogether = boxes.size();
        // Picks the box that is not the first without relying on their stacking order.
        second = boxes[0] == first ? boxes[1] : boxes[0];
        PressKey(second, VK_RETURN);
        return true;
      },
      [&] {
        // Back in the first box's loop: the second box has gone, the first is still open.
        if (IsWindow(second)) return false;
        EXPECT_TRUE(IsWindowVisible(first));
        EXPECT_EQ(main->ComponentCount(), components + 1);
        PressKey(first, VK_RETURN);
        return true;
      },
  });
  running = &script;
  main->MAboutClick(main->MAbout);
  // The first box's window may outlive the command, so messages are pumped until it is gone before
  // the component count is compared with its starting value.
  EXPECT_TRUE(PumpApplicationUntil([&] { return !IsWindow(first); }));
  EXPECT_TRUE(script.Finished());
  EXPECT_FALSE(script.TimedOut());
  EXPECT_EQ(openTogether, 2u);
  EXPECT_NE(first, second);
  EXPECT_EQ(main->ComponentCount(), components);
}

}  // namespace
