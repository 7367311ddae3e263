#include "ui/ImageList.h"
#include <algorithm>
#include "ui/ListView.h"

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() {
  // Each user removes itself from users_ while it lets go.
  while (!users_.empty()) users_.back()->ImagesDestroyed();
}

HIMAGELIST TImageList::Handle() {
  if (!handle_) handle_.reset(ImageList_Create(width_, height_, ILC_COLOR24 | ILC_MASK, 4, 4));
  return handle_.get();
}

int TImageList::Count() const { return handle_ ? ImageList_GetImageCount(handle_.get()) : 0; }

int TImageList::AddMasked(HBITMAP bitmap, COLORREF mask) {
  if (!bitmap || !Handle()) return -1;
  // ImageList_AddMasked blackens the masked pixels of the bitmap it is given: give it a copy.
  TGdiHandle copy(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!copy) return -1;
  return ImageList_AddMasked(handle_.get(), static_cast<HBITMAP>(copy.get()), mask);
}

bool TImageList::ResInstLoad(HINSTANCE instance, const char* name, COLORREF mask) {
  TGdiHandle bitmap(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap || !Handle()) return false;
  ImageList_RemoveAll(handle_.get());
  return ImageList_AddMasked(handle_.get(), static_cast<HBITMAP>(bitmap.get()), mask) >= 0;
}

void TImageList::AddUser(TListView* view) { users_.push_back(view); }

void TImageList::RemoveUser(TListView* view) {
  users_.erase(std::remove(users_.begin(), users_.end(), view), users_.end());
}
