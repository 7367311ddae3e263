#include "ui/Menus.h"
#include <algorithm>
#include "ui/Text.h"
#include "ui/Application.h"

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::Add(TMenuItem* item) {
  if (item->parent_) item->parent_->Remove(item);
  item->parent_ = this;
  items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

namespace {
// Builds the Win32 menu for the sub-items of `parent`; command identifiers are positions in
// `commands` plus 1 (0 is "nothing chosen").
TMenuHandle BuildMenu(const TMenuItem& parent, std::vector<TMenuItem*>& commands) {
  TMenuHandle menu(CreatePopupMenu());
  if (!menu) return menu;
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (item->IsSeparator()) {
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const UINT state =
        (item->Enabled() ? MF_ENABLED : MF_GRAYED) | (item->Checked() ? MF_CHECKED : MF_UNCHECKED);
    if (item->Count() > 0) {
      TMenuHandle sub = BuildMenu(*item, commands);
      if (sub &&
          AppendMenuW(menu.get(), MF_STRING | MF_POPUP | state,
                      reinterpret_cast<UINT_PTR>(sub.get()), Widen(item->Caption()).c_str())) {
        sub.release();  // now destroyed with its parent menu
      }
      continue;
    }
    commands.push_back(item);
    const UINT id = static_cast<UINT>(commands.size());
    AppendMenuW(menu.get(), MF_STRING | state, id, Widen(item->Caption()).c_str());
    if (item->Default()) SetMenuDefaultItem(menu.get(), id, FALSE);
  }
  return menu;
}

bool Contains(const TMenuItem& parent, const TMenuItem* wanted) {
  for (int i = 0; i < parent.Count(); ++i) {
    if (parent.Items(i) == wanted || Contains(*parent.Items(i), wanted)) return true;
  }
  return false;
}
}  // namespace

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) {
    const std::weak_ptr<int> alive = alive_;
    OnPopup(this);
    if (alive.expired()) return;
  }
  std::vector<TMenuItem*> commands;
  TMenuHandle menu = BuildMenu(*items_, commands);
  if (!menu) return;
  // The menu runs a message loop of its own: the menu or the chosen item may be gone after it.
  const std::weak_ptr<int> alive = alive_;
  HWND owner = Application().Handle();
  SetForegroundWindow(owner);
  const int chosen = static_cast<int>(TrackPopupMenu(
      menu.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr));
  // Lets the next click anywhere reach its target instead of only closing the menu.
  PostMessageW(owner, WM_NULL, 0, 0);
  menu.reset();
  if (alive.expired() || chosen <= 0 || chosen > static_cast<int>(commands.size())) return;
  TMenuItem* item = commands[static_cast<size_t>(chosen - 1)];
  if (!Contains(*items_, item)) return;
  item->Click();
}
