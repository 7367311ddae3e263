#pragma once
// A list of small pictures of one size, loaded from a bitmap resource with a mask colour.
#include <windows.h>
#include <string>
#include <vector>
#include "ui/Component.h"
#include "ui/Handles.h"

class TListView;

// ILC_COLOR24 | ILC_MASK; the list's handle stays the same for its whole life (a load or a scale
// change replaces the pictures, not the list), so controls that show it need no notice of a load.
//
// The picture size is 16 by 16 at 96 DPI and follows the owner form's DPI. A bitmap resource
// `name` holds the pictures drawn for 96 DPI; `name_N` (IMAGES_24, IMAGES_32) the same pictures
// drawn N pixels square. A load takes the largest drawing that fits the picture size and centres
// it there, so a picture is never stretched; a drawing larger than every picture size is shrunk.
class TImageList : public TComponent {
public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  // The picture size at the current DPI.
  int Width() const;
  int Height() const;
  int Count() const;
  HIMAGELIST Handle();

  // Replaces the pictures with the bitmap resource `name` of `instance` (or its drawing nearest
  // the picture size, see above), cut into square pictures, `mask` showing as transparent. False
  // when the resource cannot be loaded.
  bool ResInstLoad(HINSTANCE instance, const char* name, COLORREF mask);
  // Appends the pictures of a bitmap (cut into pictures Width() pixels wide), `mask` showing as
  // transparent; the caller's bitmap is left unchanged. Returns the index of the first new
  // picture, or -1.
  int AddMasked(HBITMAP bitmap, COLORREF mask);

  // The pictures are made again at the new size, from the resource or bitmaps they came from.
  void ChangeScale(unsigned newDpi, unsigned oldDpi) override;

private:
  friend class TListView;
  void AddUser(TListView* view);
  void RemoveUser(TListView* view);
  bool LoadResource();
  int AddFitted(HBITMAP strip, int pictureSize, COLORREF mask);

  unsigned dpi_ = 96;
  TImageListHandle handle_;
  // What the pictures came from: the resource last loaded, then the bitmaps added since (copies,
  // with the picture size they were cut at).
  HINSTANCE instance_ = nullptr;
  std::string name_;
  COLORREF mask_ = 0;
  struct TAdded {
    TGdiHandle bitmap;
    int pictureSize;
    COLORREF mask;
  };
  std::vector<TAdded> added_;
  // Lists showing these pictures; told when the image list goes or its size changes.
  std::vector<TListView*> users_;
};
