#pragma once
// Popup menus and menu items: captions with & accelerators, a bold default item, submenus,
// separators ("-"), AutoPopup, and popup at a screen point. A chosen item's OnClick runs after
// the menu has closed.
#include <windows.h>
#include <string>
#include <vector>
#include "ui/Component.h"
#include "ui/Handles.h"

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }
  bool IsSeparator() const { return caption_ == "-"; }
  bool Default() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }

  // Sub-items, in order. Items are owned through the component tree, not by this list.
  void Add(TMenuItem* item) { items_.push_back(item); }
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }

  // Runs OnClick (as choosing the item does).
  void Click();
  TNotifyEvent OnClick;

private:
  std::string caption_;
  bool default_ = false;
  bool enabled_ = true;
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

  // Shows the menu at a screen point and runs the chosen item's OnClick after it closes.
  void Popup(int x, int y);

private:
  TMenuItem* items_;
  bool autoPopup_ = true;
};
