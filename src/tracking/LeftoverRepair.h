#pragma once
// Undoing a suppression that a killed run left behind: the window properties a suppression
// leaves on the browser window, and putting back a window that carries them.
#include <windows.h>
#include <optional>
#include <string>

// The window properties a suppression leaves on the browser window. Each holds an integer
// (a coordinate as a sign-extended 32-bit value, flags as 0 or 1).
namespace SuppressionProps {
inline constexpr const wchar_t* kSuppressed = L"Nimbrel.Suppressed";  // 1: the values below are set
inline constexpr const wchar_t* kSavedLeft = L"Nimbrel.SavedLeft";
inline constexpr const wchar_t* kSavedTop = L"Nimbrel.SavedTop";
inline constexpr const wchar_t* kSavedRight = L"Nimbrel.SavedRight";
inline constexpr const wchar_t* kSavedBottom = L"Nimbrel.SavedBottom";
inline constexpr const wchar_t* kSavedMaximized = L"Nimbrel.SavedMaximized";
inline constexpr const wchar_t* kSavedTopmost = L"Nimbrel.SavedTopmost";
inline constexpr const wchar_t* kSavedMinimized = L"Nimbrel.SavedMinimized";  // z-order only
// The title was given "* " and has not been given back yet; the value identifies the exact
// marked title written (a hash of it), and only a window that still shows that title has the
// mark taken off. It outlives the others only when a restore could not write the title (the
// window did not answer): the next run that meets the window takes the mark off then.
inline constexpr const wchar_t* kTitleMarked = L"Nimbrel.TitleMarked";
}  // namespace SuppressionProps

// What a putting back (a restore, or a leftover repair) asked of a window: it was moved back to
// the bounds (screen coordinates), and maximized if so.
struct TPutBack {
  RECT bounds{0, 0, 0, 0};
  RECT pushed{0, 0, 0, 0};  // the window's rectangle, pushed away, before it was put back
  bool maximized = false;
  bool topmost = false;  // put back into the topmost band
};

// What putting back a leftover suppression could not see carried out, because the window had
// not done it yet; the entry that tracks the window next takes it over.
struct TLeftoverRepair {
  // The putting back, while the window had not done it yet (it was still where it had been
  // pushed away, or not maximized yet).
  std::optional<TPutBack> placement;
  // Our mark was taken off the title, giving this title, but the window may not have taken the
  // write yet.
  std::optional<std::wstring> title;
};

// Puts back a window that a killed run left suppressed, as restoring it would have done, and
// removes the properties. A window without them is not touched. True when it had them; what
// the window has not carried out yet is left in `pending` when given.
bool RepairLeftoverSuppression(HWND handle, TLeftoverRepair* pending = nullptr);

// Removes the saved placement's properties (not the title-marked one).
void RemoveSavedPlacementProps(HWND handle);
