// Display scale. A process sees the DPI that the prefix's HKCU\Control Panel\Desktop LogPixels
// says when it starts, so the table sets the value, starts this program again for one probe at
// that DPI, and puts the value back as soon as the probe has read its DPI.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <functional>
#include <string>
#include "app/FormAboutU.h"
#include "app/FormMainU.h"
#include "app/FormRulesU.h"
#include "app/RuleLists.h"
#include "components/StatIcon.h"
#include "support/ChildProcess.h"
#include "support/MessagePump.h"
#include "ui/Application.h"
#include "ui/Dpi.h"
#include "ui/ImageList.h"
#include "ui/ListView.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kWhite = RGB(255, 255, 255);

// What each DPI gives: the main window's default bounds, its font height, the column width, the
// picture size with the drawing that fills it (its name and size), the About box's client size
// and the notification-area icon's size. 96 DPI is the form descriptions' own.
struct TScaleCase {
  UINT dpi;
  RECT bounds;  // left, top, width, height
  int fontHeight;
  int columnWidth;
  int pictureSize;
  const char* drawing;
  int drawnSize;
  SIZE aboutClient;
  int trayIcon;
};
const TScaleCase kCases[] = {
    {96, {195, 110, 160, 160}, -12, 144, 16, "IMAGES", 16, {324, 88}, 16},
    {120, {244, 138, 200, 200}, -15, 180, 20, "IMAGES", 16, {405, 110}, 20},
    {144, {293, 165, 240, 240}, -18, 216, 24, "IMAGES_24", 24, {486, 132}, 24},
    {192, {390, 220, 320, 320}, -24, 288, 32, "IMAGES_32", 32, {648, 176}, 32},
};

int FontHeight(HFONT font) {
  LOGFONTW logFont{};
  return GetObjectW(font, sizeof(logFont), &logFont) ? logFont.lfHeight : 0;
}

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// A window's rectangle within its parent's client area, as left, top, width, height.
RECT PlaceInParent(HWND window) {
  RECT rect = WindowRect(window);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void ExpectPlace(HWND window, const RECT& expected, const char* what) {
  const RECT place = PlaceInParent(window);
  EXPECT_EQ(place.left, expected.left) << what;
  EXPECT_EQ(place.top, expected.top) << what;
  EXPECT_EQ(place.right, expected.right) << what;
  EXPECT_EQ(place.bottom, expected.bottom) << what;
}

// Pixels drawn by `draw` on a white square of `size`.
std::vector<COLORREF> Paint(int size, const std::function<void(HDC)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
  ReleaseDC(nullptr, screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// Each row picture is the drawing of the case's size, pixel for pixel, centred in the picture:
// never a stretched one.
void ExpectDrawnPictures(TImageList& images, const TScaleCase& c) {
  HBITMAP strip =
      static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), Widen(c.drawing).c_str(),
                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(strip, nullptr) << c.drawing;
  ASSERT_EQ(images.Count(), 5);
  const int offset = (c.pictureSize - c.drawnSize) / 2;
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(source, strip);
  for (int i = 0; i < 5; ++i) {
    const auto drawn = Paint(
        c.pictureSize, [&](HDC dc) { ImageList_Draw(images.Handle(), i, dc, 0, 0, ILD_NORMAL); });
    int differences = 0;
    for (int y = 0; y < c.pictureSize; ++y) {
      for (int x = 0; x < c.pictureSize; ++x) {
        const int sx = x - offset, sy = y - offset;
        COLORREF expected = kWhite;
        if (sx >= 0 && sy >= 0 && sx < c.drawnSize && sy < c.drawnSize) {
          const COLORREF pixel = GetPixel(source, i * c.drawnSize + sx, sy);
          if (pixel != kMagenta) expected = pixel;
        }
        if (drawn[static_cast<size_t>(y * c.pictureSize + x)] != expected) ++differences;
      }
    }
    EXPECT_EQ(differences, 0) << "picture " << i;
  }
  SelectObject(source, previous);
  DeleteDC(source);
  DeleteObject(strip);
}

// Sets LogPixels for the processes started from now on; puts back what was there (or nothing).
class TLogPixels {
public:
  TLogPixels() {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    DWORD size = sizeof(saved_);
    hadValue_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&saved_), &size) == ERROR_SUCCESS;
  }
  ~TLogPixels() { Restore(); }
  void Set(DWORD dpi) {
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof(dpi));
  }
  void Restore() {
    if (hadValue_)
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                     sizeof(saved_));
    else
      RegDeleteValueW(key_, L"LogPixels");
  }
  TLogPixels(const TLogPixels&) = delete;
  TLogPixels& operator=(const TLogPixels&) = delete;

private:
  HKEY key_ = nullptr;
  DWORD saved_ = 0;
  bool hadValue_ = false;
};

// This program, run for the probe alone.
std::string ProbeCommandLine() {
  std::string command = "\"";
  command += ModulePath();
  command +=
      "\" --gtest_filter=DpiScaling.DISABLED_ProbeAtTheSystemDpi --gtest_also_run_disabled_tests";
  return command;
}

// Records the icon of each request the notification-area icon makes.
struct TTrayRequests {
  TTrayRequests() {
    ShellNotifyIconCall() = [this](DWORD message, NOTIFYICONDATAW* data) {
      last = message;
      lastIconWidth = IconWidth(data->hIcon);
      return TRUE;
    };
  }
  ~TTrayRequests() {
    ShellNotifyIconCall() = [](DWORD message, NOTIFYICONDATAW* data) {
      return Shell_NotifyIconW(message, data);
    };
  }
  DWORD last = ~0u;
  int lastIconWidth = 0;
};

std::string ReadSetting(const char* key) {
  return ProfileString(SettingsFileName(), "Locations", key);
}
}  // namespace

// The probe of the table, run in a process of its own that the table starts (disabled, so that it
// runs only there).
TEST(DpiScaling, DISABLED_ProbeAtTheSystemDpi) {
  const UINT dpi = SystemDpi();
  std::printf("dpi %u\n", dpi);
  std::fflush(stdout);
  const TScaleCase* found = nullptr;
  for (const TScaleCase& c : kCases)
    if (c.dpi == dpi) found = &c;
  ASSERT_NE(found, nullptr) << dpi;
  const TScaleCase& c = *found;

  DeleteFileW(Widen(SettingsFileName()).c_str());
  Application().SetTitle("Nimbrel");
  TTrayRequests tray;
  {
    TNimbrelWin win(nullptr);
    NimbrelWin = &win;
    EXPECT_EQ(win.PixelsPerInch(), dpi);
    EXPECT_EQ(win.Left(), c.bounds.left);
    EXPECT_EQ(win.Top(), c.bounds.top);
    EXPECT_EQ(win.Width(), c.bounds.right);
    EXPECT_EQ(win.Height(), c.bounds.bottom);
    EXPECT_EQ(FontHeight(win.Font()), c.fontHeight);
    EXPECT_EQ(win.ListView->ColumnWidth(0), c.columnWidth);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(win.Images->Handle(), &cx, &cy);
    EXPECT_EQ(cx, c.pictureSize);
    EXPECT_EQ(cy, c.pictureSize);
    ExpectDrawnPictures(*win.Images, c);
    EXPECT_EQ(tray.last, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(tray.lastIconWidth, c.trayIcon);

    TFormAbout about(&win);
    RECT client{};
    GetClientRect(about.Handle(), &client);
    EXPECT_EQ(client.right, c.aboutClient.cx);
    EXPECT_EQ(client.bottom, c.aboutClient.cy);
    auto scaled = [&](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    ExpectPlace(about.Button1->Handle(), {scaled(240), scaled(56), scaled(75), scaled(25)},
                "Button1");
    ExpectPlace(about.PaintBox->Handle(), {scaled(16), scaled(24), scaled(32), scaled(32)},
                "PaintBox");
    EXPECT_EQ(PlaceInParent(about.LVersion->Handle()).left, scaled(64));
    EXPECT_EQ(PlaceInParent(about.Label2->Handle()).top, scaled(64));
    EXPECT_EQ(FontHeight(about.Label1->Font()), scaled(-27));
    EXPECT_EQ(FontHeight(about.Font()), scaled(-12));

    // The rules window: its client area, its font and the controls laid out on it.
    TFormRules rules(&win, [&win] { return win.WindowList.get(); });
    GetClientRect(rules.Handle(), &client);
    EXPECT_EQ(client.right, scaled(420));
    EXPECT_EQ(client.bottom, scaled(320));
    EXPECT_EQ(FontHeight(rules.Font()), scaled(-12));
    ExpectPlace(rules.BClose->Handle(),
                {client.right - scaled(8) - scaled(75), client.bottom - scaled(8) - scaled(23),
                 scaled(75), scaled(23)},
                "BClose");
    const RECT list = PlaceInParent(rules.ExcludeView->Handle());
    EXPECT_EQ(list.left, scaled(8));
    EXPECT_EQ(list.top, scaled(8) + scaled(16));
    EXPECT_EQ(list.right, client.right - 2 * scaled(8));
    EXPECT_EQ(PlaceInParent(rules.BAddInclude->Handle()).bottom, scaled(23));
    RECT listClient{};
    GetClientRect(rules.ExcludeView->Handle(), &listClient);
    EXPECT_EQ(rules.ExcludeView->ColumnWidth(0), listClient.right) << "the column fills the list";
    NimbrelWin = nullptr;
  }
  // The placement keeper wrote the bounds in the pixels Windows reports.
  EXPECT_EQ(ReadSetting("Left"), std::to_string(c.bounds.left));
  EXPECT_EQ(ReadSetting("Width"), std::to_string(c.bounds.right));

  // Saved bounds are pixels, taken as they are at any DPI.
  WritePrivateProfileStringW(L"Locations", L"Left", L"30", Widen(SettingsFileName()).c_str());
  WritePrivateProfileStringW(L"Locations", L"Top", L"40", Widen(SettingsFileName()).c_str());
  WritePrivateProfileStringW(L"Locations", L"Width", L"300", Widen(SettingsFileName()).c_str());
  WritePrivateProfileStringW(L"Locations", L"Height", L"250", Widen(SettingsFileName()).c_str());
  {
    TNimbrelWin win(nullptr);
    NimbrelWin = &win;
    const RECT rect = WindowRect(win.Handle());
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 250);
    NimbrelWin = nullptr;
  }
  DeleteFileW(Widen(SettingsFileName()).c_str());
}

TEST(DpiScaling, TheWindowsFontsColumnPicturesAboutBoxAndTrayIconScaleAsTheDpiSays) {
  TLogPixels logPixels;
  for (const TScaleCase& c : kCases) {
    SCOPED_TRACE(c.dpi);
    logPixels.Set(c.dpi);
    TChildProcess child(ProbeCommandLine());
    std::string output, line;
    bool restored = false;
    while (child.ReadLine(line, 30000)) {
      output += line + "\n";
      // The probe has its DPI from now on; the prefix gets its own back at once.
      if (!restored && line.rfind("dpi ", 0) == 0) {
        logPixels.Restore();
        restored = true;
        EXPECT_EQ(line.substr(4), std::to_string(c.dpi));
      }
    }
    logPixels.Restore();
    EXPECT_TRUE(child.Wait(30000));
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }
}

// A window moved to a monitor of another scale: Windows sends WM_DPICHANGED with the new DPI and
// the rectangle it suggests.
TEST(DpiScaling, OnWmDpiChangedTheMainWindowTakesTheSuggestedRectangleAndItsSizesFollow) {
  DeleteFileW(Widen(SettingsFileName()).c_str());
  Application().SetTitle("Nimbrel");
  TTrayRequests tray;
  auto* win = new TNimbrelWin(nullptr);
  NimbrelWin = win;
  ASSERT_EQ(win->PixelsPerInch(), 96u);
  const struct {
    UINT dpi;
    RECT suggested;
    int fontHeight, columnWidth, pictureSize;
  } steps[] = {{144, {300, 200, 550, 460}, -18, 216, 24},
               {120, {280, 190, 480, 390}, -15, 180, 20},
               {96, {250, 180, 410, 340}, -12, 144, 16}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.dpi);
    RECT suggested = step.suggested;
    SendMessageW(win->Handle(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    const RECT rect = WindowRect(win->Handle());
    EXPECT_EQ(rect.left, step.suggested.left);
    EXPECT_EQ(rect.top, step.suggested.top);
    EXPECT_EQ(rect.right, step.suggested.right);
    EXPECT_EQ(rect.bottom, step.suggested.bottom);
    EXPECT_EQ(FontHeight(win->Font()), step.fontHeight);
    EXPECT_EQ(win->ListView->ColumnWidth(0), step.columnWidth);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(win->Images->Handle(), &cx, &cy);
    EXPECT_EQ(cx, step.pictureSize);
    EXPECT_EQ(win->Images->Count(), 5);
    // The list still fills the client area.
    RECT client{};
    GetClientRect(win->Handle(), &client);
    const RECT list = PlaceInParent(win->ListView->Handle());
    EXPECT_EQ(list.right, client.right);
    EXPECT_EQ(list.bottom, client.bottom);

    // The notification area's icon follows the scale its hidden window is told of.
    SendMessageW(win->StatusIcon->MessageWindow(), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(tray.last, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(tray.lastIconWidth, step.pictureSize);
  }
  delete win;
  NimbrelWin = nullptr;
  DeleteFileW(Widen(SettingsFileName()).c_str());
}

// Windows changes a window's DPI in the middle of a move that takes it to a monitor of another
// scale, and suggests a rectangle scaled from the old one. When the form moved itself (the
// placement keeper applying saved bounds) it keeps the bounds it asked for, in pixels; its sizes
// follow the new DPI all the same.
TEST(DpiScaling, AWindowThatMovesItselfToAnotherScaleKeepsTheBoundsItAskedFor) {
  DeleteFileW(Widen(SettingsFileName()).c_str());
  Application().SetTitle("Nimbrel");
  TTrayRequests tray;
  auto* win = new TNimbrelWin(nullptr);
  NimbrelWin = win;
  // Plays Windows: the first move the form makes lands on a monitor of 144 DPI.
  struct TMonitorChange {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR armed) {
      if (message == WM_WINDOWPOSCHANGED && *reinterpret_cast<bool*>(armed)) {
        *reinterpret_cast<bool*>(armed) = false;
        RECT suggested{0, 0, 450, 375};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144),
                     reinterpret_cast<LPARAM>(&suggested));
      }
      return DefSubclassProc(window, message, wParam, lParam);
    }
  };
  bool armed = true;
  ASSERT_TRUE(SetWindowSubclass(win->Handle(), &TMonitorChange::Proc, 1,
                                reinterpret_cast<DWORD_PTR>(&armed)));
  win->SetBounds(30, 40, 300, 250);
  EXPECT_FALSE(armed);
  const RECT rect = WindowRect(win->Handle());
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 250);
  EXPECT_EQ(win->PixelsPerInch(), 144u);
  EXPECT_EQ(FontHeight(win->Font()), -18);
  EXPECT_EQ(win->ListView->ColumnWidth(0), 216);
  RemoveWindowSubclass(win->Handle(), &TMonitorChange::Proc, 1);
  delete win;
  NimbrelWin = nullptr;
  DeleteFileW(Widen(SettingsFileName()).c_str());
}
