#include "ui/Graphics.h"
#include <cstring>

void TIcon::Assign(const TIcon* source) {
  if (source == this) return;
  if (!source || source->Empty()) {
    handle_.reset();
    return;
  }
  handle_.reset(CopyIcon(source->Handle()));
}

HFONT CreateFontFor(const std::string& face, int height, BYTE charset) {
  LOGFONTA logFont{};
  logFont.lfHeight = height;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfCharSet = charset;
  logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logFont.lfQuality = DEFAULT_QUALITY;
  logFont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  strncpy(logFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectA(&logFont);
}
