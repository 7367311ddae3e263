#include "ui/Graphics.h"
#include <algorithm>
#include "ui/Text.h"
#include <cstring>
#include <vector>

void TIcon::Assign(const TIcon* source) {
  if (source == this) return;
  if (!source || source->Empty()) {
    handle_.reset();
    return;
  }
  handle_.reset(CopyIcon(source->Handle()));
}

HFONT CreateFontFor(const std::string& face, int height, BYTE charset) {
  LOGFONTW logFont{};
  logFont.lfHeight = height;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = charset;
  logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logFont.lfQuality = DEFAULT_QUALITY;
  logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  wcsncpy(logFont.lfFaceName, Widen(face).c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectW(&logFont);
}

namespace {
// The icon drawn on a background of one grey level, in a 32-bit DIB section.
struct TDrawnIcon {
  TGdiHandle bitmap;
  const DWORD* pixels = nullptr;
};

// A top-down 32-bit DIB section of `size` square; its pixels in `bits`.
HBITMAP NewPixels(HDC dc, int size, void*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bits = nullptr;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

TDrawnIcon DrawOn(HDC dc, HICON icon, int size, BYTE background) {
  void* bits = nullptr;
  TDrawnIcon drawn;
  drawn.bitmap.reset(NewPixels(dc, size, bits));
  if (!drawn.bitmap || !bits) return TDrawnIcon();
  std::memset(bits, background, static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  HGDIOBJ previous = SelectObject(dc, drawn.bitmap.get());
  DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  GdiFlush();
  SelectObject(dc, previous);
  drawn.pixels = static_cast<const DWORD*>(bits);
  return drawn;
}
}  // namespace

HICON NewDimmedIcon(HICON source, int size) {
  if (!source || size <= 0) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  // Drawn on black and on white, each pixel tells its own opacity and colour, whatever the
  // icon's format (alpha channel or mask).
  const TDrawnIcon onBlack = DrawOn(dc, source, size, 0x00);
  const TDrawnIcon onWhite = DrawOn(dc, source, size, 0xFF);
  DeleteDC(dc);
  if (!onBlack.pixels || !onWhite.pixels) return nullptr;

  const size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
  std::vector<DWORD> colour(count);
  // The mask's rows are padded to 16 bits; a set bit is a transparent pixel.
  const size_t stride = ((static_cast<size_t>(size) + 15) / 16) * 2;
  std::vector<BYTE> mask(stride * static_cast<size_t>(size), 0);
  for (size_t i = 0; i < count; ++i) {
    const int black = static_cast<int>((onBlack.pixels[i] >> 8) & 0xFF);
    const int white = static_cast<int>((onWhite.pixels[i] >> 8) & 0xFF);
    const int alpha = 255 - (white - black);
    const size_t x = i % static_cast<size_t>(size), y = i / static_cast<size_t>(size);
    if (alpha <= 0) {
      mask[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      continue;
    }
    const DWORD p = onBlack.pixels[i];
    // Drawn on black, a pixel's colour is its own times its opacity.
    const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
              b = static_cast<int>(p & 0xFF);
    const int light = (r * 30 + g * 59 + b * 11) / alpha;  // 0..100 scaled by 255 / alpha
    const int grey = 96 + std::min(255, light * 255 / 100) / 2;
    colour[i] = (static_cast<DWORD>(alpha / 2) << 24) | (static_cast<DWORD>(grey) << 16) |
                (static_cast<DWORD>(grey) << 8) | static_cast<DWORD>(grey);
  }

  void* bits = nullptr;
  TGdiHandle colourBitmap(NewPixels(nullptr, size, bits));
  TGdiHandle maskBitmap(CreateBitmap(size, size, 1, 1, mask.data()));
  if (!colourBitmap || !bits || !maskBitmap) return nullptr;
  std::memcpy(bits, colour.data(), count * sizeof(DWORD));
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmMask = static_cast<HBITMAP>(maskBitmap.get());
  icon.hbmColor = static_cast<HBITMAP>(colourBitmap.get());
  return CreateIconIndirect(&icon);
}
