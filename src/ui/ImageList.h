#pragma once
// A list of small pictures of one size, loaded from a bitmap resource with a mask colour.
#include <windows.h>
#include "ui/Component.h"
#include "ui/Handles.h"

class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const;
  HIMAGELIST Handle();

  // Replaces the pictures with the bitmap resource `name` of `instance`, cut into pictures Width()
  // pixels wide, `mask` showing as transparent. False when the resource cannot be loaded.
  bool ResInstLoad(HINSTANCE instance, const char* name, COLORREF mask);

private:
  int width_ = 16, height_ = 16;
  TImageListHandle handle_;
};
