#pragma once
// Popup menus and menu items: captions with & accelerators, a bold default item, check marks,
// submenus, separators ("-"), AutoPopup, OnPopup, and popup at a screen point. A chosen item's
// OnClick runs after the menu has closed.
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "ui/Component.h"
#include "ui/Handles.h"

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  // Leaves its parent item's list, so a menu shown later never reaches a destroyed item.
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }
  bool IsSeparator() const { return caption_ == "-"; }
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  // Shown with a check mark.
  bool Checked() const { return checked_; }
  void SetChecked(bool value) { checked_ = value; }

  // Sub-items, in order. Items are owned through the component tree, not by this list.
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }

  // Runs OnClick (as choosing the item does).
  void Click();
  TNotifyEvent OnClick;

private:
  void Remove(TMenuItem* item);

  std::string caption_;
  bool default_ = false;
  bool enabled_ = true;
  bool checked_ = false;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

class TPopupMenu : public TComponent {
public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // The top-level items.
  TMenuItem* Items() const { return items_; }
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool value) { autoPopup_ = value; }

  // Runs OnPopup (where the items' states are brought up to date), then shows the menu at a
  // screen point and runs the chosen item's OnClick after it closes. The
  // menu is owned by the application window, which is made the foreground window first, so that
  // a menu opened from the notification area closes when the user clicks elsewhere.
  void Popup(int x, int y);
  // Expires when the menu is destroyed: a caller that pumps messages before using the menu
  // checks it afterwards.
  std::weak_ptr<int> AliveToken() const { return alive_; }

  TNotifyEvent OnPopup;

private:
  TMenuItem* items_;
  bool autoPopup_ = true;
  // Expires with the menu: the nested loop of an open menu may destroy it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
