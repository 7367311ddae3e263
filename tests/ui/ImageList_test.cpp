#include <gtest/gtest.h>
#include <windows.h>
#include "ui/ImageList.h"
#include "ui/Text.h"

namespace {
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Draws one picture on white and reads two pixels: a corner (mask colour in the bitmap) and the
// middle of the picture.
void DrawPicture(TImageList& images, int index, COLORREF& corner, COLORREF& middle, int size = 16) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, target);
  RECT all{0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(images.Handle(), index, dc, 0, 0, ILD_NORMAL);
  corner = GetPixel(dc, 0, 0);
  middle = GetPixel(dc, size / 2, size / 2);
  SelectObject(dc, previous);
  DeleteObject(target);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
}  // namespace

TEST(ImageList, LoadsABitmapResourceCutIntoPicturesWithTheMaskTransparent) {
  TImageList images(nullptr);
  EXPECT_EQ(images.Count(), 0);
  HIMAGELIST handle = images.Handle();
  ASSERT_TRUE(images.ResInstLoad(GetModuleHandleW(nullptr), "TESTIMAGES", kMagenta));
  EXPECT_EQ(images.Count(), 3);
  // The same list: a control that shows it needs no notice of the load.
  EXPECT_EQ(images.Handle(), handle);
  int width = 0, height = 0;
  ImageList_GetIconSize(handle, &width, &height);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);

  const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    COLORREF corner = 0, middle = 0;
    DrawPicture(images, i, corner, middle);
    EXPECT_EQ(corner, RGB(255, 255, 255)) << i;
    EXPECT_EQ(middle, expected[i]) << i;
  }

  // Loading again replaces the pictures; a missing resource leaves them as they were.
  ASSERT_TRUE(images.ResInstLoad(GetModuleHandleW(nullptr), "TESTIMAGES", kMagenta));
  EXPECT_EQ(images.Count(), 3);
  EXPECT_FALSE(images.ResInstLoad(GetModuleHandleW(nullptr), "NOSUCHIMAGES", kMagenta));
  EXPECT_EQ(images.Count(), 3);
}

TEST(ImageList, AddMaskedAppendsThePicturesOfABitmap) {
  TImageList images(nullptr);
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), L"TESTIMAGES",
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(images.AddMasked(bitmap, kMagenta), 0);
  EXPECT_EQ(images.AddMasked(bitmap, kMagenta), 3);
  EXPECT_EQ(images.Count(), 6);
  DeleteObject(bitmap);
  COLORREF corner = 0, middle = 0;
  DrawPicture(images, 5, corner, middle);
  EXPECT_EQ(corner, RGB(255, 255, 255));
  EXPECT_EQ(middle, RGB(0, 0, 255));
}

// The owner form's DPI changed: the same list holds the same pictures at the new size, the
// loaded and the added ones alike, drawn as they are (centred), not stretched.
TEST(ImageList, AtAnotherScaleThePicturesAreMadeAgainInTheSameList) {
  TImageList images(nullptr);
  HIMAGELIST handle = images.Handle();
  ASSERT_TRUE(images.ResInstLoad(GetModuleHandleW(nullptr), "TESTIMAGES", kMagenta));
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), L"TESTIMAGES",
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_EQ(images.AddMasked(bitmap, kMagenta), 3);
  DeleteObject(bitmap);

  const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  for (const UINT dpi : {144u, 96u}) {
    SCOPED_TRACE(dpi);
    images.ChangeScale(dpi, dpi == 144 ? 96 : 144);
    const int size = dpi == 144 ? 24 : 16;
    EXPECT_EQ(images.Handle(), handle);
    EXPECT_EQ(images.Width(), size);
    int width = 0, height = 0;
    ImageList_GetIconSize(handle, &width, &height);
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    ASSERT_EQ(images.Count(), 6);
    for (int i = 0; i < 6; ++i) {
      COLORREF corner = 0, middle = 0;
      DrawPicture(images, i, corner, middle, size);
      EXPECT_EQ(corner, RGB(255, 255, 255)) << i;
      EXPECT_EQ(middle, expected[i % 3]) << i;
    }
  }
}
