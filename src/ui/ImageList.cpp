/*
 * Builds an image list of square pictures at the size of the current DPI and keeps what is needed
 * to build it again. Pictures come from a bitmap resource or from bitmaps added later, and both
 * pass through AddFitted, which brings a strip to the current size before appending it. A DPI
 * change empties the list, replays the resource and then the added bitmaps, and last notifies the
 * list views.
 */
#include "ui/ImageList.h"
#include <algorithm>
#include "ui/Text.h"
#include "ui/Dpi.h"
#include "ui/ListView.h"

namespace {
constexpr int kDesignSize = 16;

TGdiHandle LoadBitmapResource(HINSTANCE instance, const std::string& name) {
  return TGdiHandle(
      LoadImageW(instance, Widen(name).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The drawing of resource `name` with the largest picture size not above `size` (`name` itself
// is drawn at the design size), or none.
TGdiHandle LoadNearestDrawing(HINSTANCE instance, const std::string& name, int size) {
  // For size 24 this tries name_24 down to name_17, then the plain name; at 16 or below only the
  // plain name is tried.
  for (int drawn = size; drawn > kDesignSize; --drawn) {
    const std::string variant = name + "_" + std::to_string(drawn);
    if (FindResourceW(instance, Widen(variant).c_str(), RT_BITMAP))
      return LoadBitmapResource(instance, variant);
  }
  return LoadBitmapResource(instance, name);
}

int BitmapHeight(HBITMAP bitmap) {
  BITMAP info{};
  return GetObjectW(bitmap, sizeof(info), &info) ? info.bmHeight : 0;
}

// A strip of square pictures `from` pixels wide made into pictures `to` pixels wide: centred on
// the mask colour when they are smaller, shrunk when they are larger.
TGdiHandle FitPictures(HBITMAP strip, int from, int to, COLORREF mask) {
  BITMAP info{};
  if (from <= 0 || to <= 0 || !GetObjectW(strip, sizeof(info), &info)) return TGdiHandle();
  // Whole pictures only: a strip 100 pixels wide cut at 16 gives 6, and the last 4 columns are
  // dropped.
  const int count = info.bmWidth / from;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = count * to;
  format.bmiHeader.biHeight = to;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  TGdiHandle fitted(CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  HDC source = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  if (fitted && source && target) {
    HGDIOBJ oldSource = SelectObject(source, strip);
    HGDIOBJ oldTarget = SelectObject(target, fitted.get());
    RECT all{0, 0, count * to, to};
    TGdiHandle brush(CreateSolidBrush(mask));
    FillRect(target, &all, static_cast<HBRUSH>(brush.get()));
    // This mode drops pixels instead of blending them, so mask pixels keep the exact colour that
    // ImageList_AddMasked looks for.
    SetStretchBltMode(target, COLORONCOLOR);
    for (int i = 0; i < count; ++i) {
      if (from <= to) {
        // From 24 to 32 the margin is 4, so picture 1 lands at x 36, y 4.
        const int offset = (to - from) / 2;
        BitBlt(target, i * to + offset, offset, from, from, source, i * from, 0, SRCCOPY);
      } else {
        StretchBlt(target, i * to, 0, to, to, source, i * from, 0, from, from, SRCCOPY);
      }
    }
    // The bitmaps must leave the device contexts before others can select or delete them.
    SelectObject(target, oldTarget);
    SelectObject(source, oldSource);
  }
  if (target) DeleteDC(target);
  if (source) DeleteDC(source);
  return fitted;
}
}  // namespace

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() {
  // Each user removes itself from users_ while it lets go.
  while (!users_.empty()) users_.back()->ImagesDestroyed();
}

int TImageList::Width() const { return ScaleValue(kDesignSize, dpi_); }
int TImageList::Height() const { return ScaleValue(kDesignSize, dpi_); }

HIMAGELIST TImageList::Handle() {
  // Created on first use, so a DPI change before that only has to record the new DPI.
  if (!handle_) handle_.reset(ImageList_Create(Width(), Height(), ILC_COLOR24 | ILC_MASK, 4, 4));
  return handle_.get();
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_.get()) : 0; }

// The list must exist already: both the load and the add call Handle() first, and ChangeScale
// returns early without one.
int TImageList::AddFitted(HBITMAP strip, int pictureSize, COLORREF mask) {
  if (pictureSize == Height()) {
    // ImageList_AddMasked blackens the masked pixels of the bitmap it is given: give it a copy.
    TGdiHandle copy(CopyImage(strip, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    return copy ? ImageList_AddMasked(handle_.get(), static_cast<HBITMAP>(copy.get()), mask) : -1;
  }
  TGdiHandle fitted = FitPictures(strip, pictureSize, Height(), mask);
  return fitted ? ImageList_AddMasked(handle_.get(), static_cast<HBITMAP>(fitted.get()), mask) : -1;
}

int TImageList::AddMasked(HBITMAP bitmap, COLORREF mask) {
  if (!bitmap || !Handle()) return -1;
  TGdiHandle kept(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!kept) return -1;
  const int first = AddFitted(static_cast<HBITMAP>(kept.get()), Width(), mask);
  // Recorded only after success, with the size of this moment: a picture added at 24 pixels is
  // later fitted from 24 to 32, not from an already fitted copy.
  if (first >= 0) added_.push_back({std::move(kept), Width(), mask});
  return first;
}

bool TImageList::LoadResource() {
  // Loaded before the list is emptied, so a missing resource costs no pictures.
  TGdiHandle bitmap = LoadNearestDrawing(instance_, name_, Height());
  if (!bitmap || !Handle()) return false;
  ImageList_RemoveAll(handle_.get());
  const auto strip = static_cast<HBITMAP>(bitmap.get());
  // Pictures are square, so the strip's height is also the width of one picture: 128 by 32 holds
  // four.
  return AddFitted(strip, BitmapHeight(strip), mask_) >= 0;
}

bool TImageList::ResInstLoad(HINSTANCE instance, const char* name, COLORREF mask) {
  const HINSTANCE oldInstance = instance_;
  const std::string oldName = name_;
  const COLORREF oldMask = mask_;
  // LoadResource reads these fields, so they are set before the call and put back if it fails.
  instance_ = instance;
  name_ = name;
  mask_ = mask;
  if (!LoadResource()) {
    // A failed load leaves the pictures as they were.
    instance_ = oldInstance;
    name_ = oldName;
    mask_ = oldMask;
    return false;
  }
  // The load removed these pictures from the list; kept here, they would return at the next DPI
  // change.
  added_.clear();
  return true;
}

void TImageList::ChangeScale(unsigned newDpi, unsigned) {
  if (newDpi == dpi_) return;
  dpi_ = newDpi;
  if (!handle_) return;
  // The handle stays; setting the size empties the list.
  ImageList_SetIconSize(handle_.get(), Width(), Height());
  if (!name_.empty()) LoadResource();
  // These follow the resource because loading it empties the list.
  for (const TAdded& added : added_)
    AddFitted(static_cast<HBITMAP>(added.bitmap.get()), added.pictureSize, added.mask);
  // Views are told last, once the list is filled at its new size.
  for (TListView* view : users_) view->ImagesResized();
}

void TImageList::AddUser(TListView* view) { users_.push_back(view); }

void TImageList::RemoveUser(TListView* view) {
  users_.erase(std::remove(users_.begin(), users_.end(), view), users_.end());
}
