#include "ui/Graphics.h"

void TIcon::Assign(const TIcon* source) {
  if (source == this) return;
  if (!source || source->Empty()) {
    handle_.reset();
    return;
  }
  handle_.reset(CopyIcon(source->Handle()));
}
