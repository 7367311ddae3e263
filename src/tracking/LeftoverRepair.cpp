#include "tracking/LeftoverRepair.h"
#include "tracking/Placement.h"
#include "tracking/TitleMark.h"
#include "tracking/WindowRequests.h"

void RemoveSavedPlacementProps(HWND handle) {
  using namespace SuppressionProps;
  for (const wchar_t* name : {kSuppressed, kSavedLeft, kSavedTop, kSavedRight, kSavedBottom,
                              kSavedMaximized, kSavedTopmost, kSavedMinimized})
    RemovePropW(handle, name);
}

bool RepairLeftoverSuppression(HWND handle, TLeftoverRepair* pending) {
  using namespace SuppressionProps;
  const bool placementSaved = GetPropW(handle, kSuppressed) != nullptr;
  const bool titleMarked = GetPropW(handle, kTitleMarked) != nullptr;
  if (!placementSaved && !titleMarked) return false;
  TLeftoverRepair repair;
  if (placementSaved) {
    TPutBack putBack;
    putBack.bounds = RECT{GetPropValue(handle, kSavedLeft), GetPropValue(handle, kSavedTop),
                          GetPropValue(handle, kSavedRight), GetPropValue(handle, kSavedBottom)};
    GetWindowRect(handle, &putBack.pushed);
    putBack.topmost = GetPropValue(handle, kSavedTopmost) != 0;
    putBack.maximized =
        PutBack(handle, putBack.bounds, putBack.topmost, GetPropValue(handle, kSavedMinimized) != 0,
                GetPropValue(handle, kSavedMaximized) != 0);
    RemoveSavedPlacementProps(handle);
    // The new entry reads the placement next: has the window carried out the putting back?
    if (!PutBackCarriedOut(handle, putBack.pushed, putBack.maximized)) repair.placement = putBack;
  }
  if (titleMarked) {
    const std::wstring title = ReadWindowTitle(handle);
    // Only the title that the run wrote: one that the browser has set since, or a write that was
    // cancelled or never sent, leaves a "* " that is the page's own.
    if (StartsWithMark(title) && TitleMarkValue(title) == GetPropValue(handle, kTitleMarked)) {
      const std::wstring own = title.substr(kWideMark.size());
      if (!WriteTitleBounded(handle, own)) repair.title = own;
    }
    // Kept until the title is seen without our mark, by the entry that takes the write over.
    if (!repair.title) RemovePropW(handle, kTitleMarked);
  }
  if (pending) *pending = repair;
  return true;
}
