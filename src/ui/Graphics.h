#pragma once
// An icon that may be empty; owns its handle.
#include <windows.h>
#include <string>
#include "ui/Component.h"
#include "ui/Handles.h"

class TIcon : public TObject {
public:
  TIcon() = default;
  bool Empty() const { return !handle_; }
  HICON Handle() const { return handle_.get(); }
  // Takes ownership of `icon`.
  void SetHandle(HICON icon) { handle_.reset(icon); }
  // Copies another icon (a copy of its handle); none empties this icon.
  void Assign(const TIcon* source);

private:
  TIconHandle handle_;
};

// A normal-weight font of the face, height (negative: character height in pixels) and character
// set, as forms and labels describe their fonts.
HFONT CreateFontFor(const std::string& face, int height, BYTE charset);

// A new icon of `size` pixels square (the caller destroys it): `source` drawn at that size in
// grey, half transparent, as a switched-off state is shown. None when it cannot be made.
HICON NewDimmedIcon(HICON source, int size);
