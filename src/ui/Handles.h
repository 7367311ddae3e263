/*
 * Ties a raw handle to one owner at a time. A traits type supplies the handle type, its empty
 * value, the validity test and the closing call, and the owner uses nothing else about the handle.
 * Moves and resets exchange the stored value, so a handle leaves one owner before another holds
 * it.
 */
#pragma once
// Move-only owners for Win32 handles: the destructor is the one place that releases a handle.
#include <windows.h>
#include <commctrl.h>
#include <utility>

template <typename Traits>
class TUniqueHandle {
public:
  using pointer = typename Traits::pointer;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(pointer value) noexcept : value_(value) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : value_(other.release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    // The source is emptied before the handle held here is closed.
    if (this != &other) reset(other.release());
    return *this;
  }
  ~TUniqueHandle() { reset(); }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::IsValid(value_); }

  // The field is cleared before the handle is released, so a re-entrant reset does nothing.
  void reset(pointer value = Traits::Invalid()) noexcept {
    // Do not pass the handle already held: it would be closed and yet stay stored.
    pointer old = std::exchange(value_, value);
    if (Traits::IsValid(old)) Traits::Close(old);
  }
  // Gives up ownership without closing; the caller must close the result.
  pointer release() noexcept { return std::exchange(value_, Traits::Invalid()); }

private:
  pointer value_ = Traits::Invalid();
};

// Only null counts as empty, so INVALID_HANDLE_VALUE must be turned into null before it is
// wrapped.
template <typename T, auto CloseFn>
struct TNullHandleTraits {
  using pointer = T;
  static constexpr T Invalid() noexcept { return nullptr; }
  static bool IsValid(T value) noexcept { return value != nullptr; }
  static void Close(T value) noexcept { CloseFn(value); }
};

using TWindowHandle = TUniqueHandle<TNullHandleTraits<HWND, ::DestroyWindow>>;
using TMenuHandle = TUniqueHandle<TNullHandleTraits<HMENU, ::DestroyMenu>>;
using TIconHandle = TUniqueHandle<TNullHandleTraits<HICON, ::DestroyIcon>>;
using TImageListHandle = TUniqueHandle<TNullHandleTraits<HIMAGELIST, ::ImageList_Destroy>>;
using TGdiHandle = TUniqueHandle<TNullHandleTraits<HGDIOBJ, ::DeleteObject>>;
using TKernelHandle = TUniqueHandle<TNullHandleTraits<HANDLE, ::CloseHandle>>;
using TRegKeyHandle = TUniqueHandle<TNullHandleTraits<HKEY, ::RegCloseKey>>;
using TWinEventHookHandle = TUniqueHandle<TNullHandleTraits<HWINEVENTHOOK, ::UnhookWinEvent>>;
