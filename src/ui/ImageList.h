#pragma once
// A list of small pictures of one size, loaded from a bitmap resource with a mask colour.
#include <windows.h>
#include <vector>
#include "ui/Component.h"
#include "ui/Handles.h"

class TListView;

// ILC_COLOR24 | ILC_MASK; the list's handle stays the same for its whole life (a load replaces
// the pictures, not the list), so controls that show it need no notice of a load.
class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const;
  HIMAGELIST Handle();

  // Replaces the pictures with the bitmap resource `name` of `instance`, cut into pictures Width()
  // pixels wide, `mask` showing as transparent. False when the resource cannot be loaded.
  bool ResInstLoad(HINSTANCE instance, const char* name, COLORREF mask);
  // Appends the pictures of a bitmap (cut into pictures Width() pixels wide), `mask` showing as
  // transparent; the caller's bitmap is left unchanged. Returns the index of the first new
  // picture, or -1.
  int AddMasked(HBITMAP bitmap, COLORREF mask);

private:
  friend class TListView;
  void AddUser(TListView* view);
  void RemoveUser(TListView* view);

  int width_ = 16, height_ = 16;
  TImageListHandle handle_;
  // Lists showing these pictures; told when the image list goes.
  std::vector<TListView*> users_;
};
