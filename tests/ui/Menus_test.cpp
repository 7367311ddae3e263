#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "support/DialogWatcher.h"
#include "ui/Application.h"
#include "ui/HiddenWindow.h"
#include "ui/Menus.h"

namespace {
// The tray menu's shape: a bold default item, a submenu, a disabled item, separators.
class MenusTest : public ::testing::Test {
protected:
  MenusTest() {
    show = Add(menu.Items(), "表示(&S)");
    show->SetDefault(true);
    Add(menu.Items(), "-");
    help = Add(menu.Items(), "ヘルプ(&H)");
    Add(help, "Readme(&R)");
    Add(help, "バグ報告(&B)");
    Add(menu.Items(), "無効(&D)")->SetEnabled(false);
    Add(menu.Items(), "-");
    exit = Add(menu.Items(), "終了(&X)");
  }

  TMenuItem* Add(TMenuItem* parent, const std::string& caption) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    item->OnClick = [this, caption](TObject* sender) {
      EXPECT_EQ(WaitForProcessWindow("#32768", 0), nullptr) << "OnClick runs after the menu closed";
      clicks.push_back(caption);
      (void)sender;
    };
    parent->Add(item);
    return item;
  }

  TPopupMenu menu{nullptr};
  TMenuItem* show;
  TMenuItem* help;
  TMenuItem* exit;
  std::vector<std::string> clicks;
};

TEST_F(MenusTest, WindowsShowsTheItemsAsBuilt) {
  TMenuWatcher watcher(ChooseMenuItem(-1));
  menu.Popup(120, 90);
  ASSERT_TRUE(watcher.Wait());
  const auto& entries = watcher.Entries();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].caption, "表示(&S)");
  EXPECT_TRUE(entries[0].isDefault);
  EXPECT_TRUE(entries[1].separator);
  EXPECT_EQ(entries[2].caption, "ヘルプ(&H)");
  ASSERT_EQ(entries[2].submenu.size(), 2u);
  EXPECT_EQ(entries[2].submenu[1].caption, "バグ報告(&B)");
  EXPECT_TRUE(entries[3].grayed);
  EXPECT_FALSE(entries[5].isDefault);
  EXPECT_EQ(entries[5].caption, "終了(&X)");
  EXPECT_EQ(watcher.Origin().x, 120);
  EXPECT_EQ(watcher.Origin().y, 90);
  EXPECT_TRUE(clicks.empty());  // closed with Escape
}

TEST_F(MenusTest, ChosenItemRunsItsOnClickAfterTheMenuCloses) {
  struct {
    std::vector<std::pair<UINT, WPARAM>> input;
    std::vector<std::string> clicks;
  } cases[] = {
      {ChooseMenuItem(0), {"表示(&S)"}},
      {{{WM_CHAR, 'x'}}, {"終了(&X)"}},  // by accelerator, as the end-to-end test chooses it
      {{{WM_KEYDOWN, VK_DOWN},
        {WM_KEYDOWN, VK_DOWN},
        {WM_KEYDOWN, VK_RIGHT},
        {WM_KEYDOWN, VK_DOWN},
        {WM_KEYDOWN, VK_RETURN}},
       {"バグ報告(&B)"}},
      {{{WM_CHAR, 'd'}, {WM_KEYDOWN, VK_ESCAPE}}, {}},  // disabled
      {ChooseMenuItem(-1), {}},
  };
  for (const auto& c : cases) {
    clicks.clear();
    TMenuWatcher watcher(c.input);
    menu.Popup(100, 100);
    ASSERT_TRUE(watcher.Wait());
    EXPECT_EQ(clicks, c.clicks);
  }
}

// Check marks show as Windows draws them; OnPopup runs first, so what it sets is what shows, and a
// handler that destroys the menu keeps it from showing.
TEST_F(MenusTest, OnPopupSetsTheCheckMarksThatShow) {
  bool paused = true;
  int popups = 0;
  menu.OnPopup = [&](TObject* sender) {
    EXPECT_EQ(sender, &menu);
    EXPECT_EQ(WaitForProcessWindow("#32768", 0), nullptr) << "OnPopup runs before the menu shows";
    ++popups;
    show->SetChecked(paused);
  };
  for (bool state : {true, false}) {
    paused = state;
    TMenuWatcher watcher(ChooseMenuItem(-1));
    menu.Popup(100, 100);
    ASSERT_TRUE(watcher.Wait());
    EXPECT_EQ(watcher.Entries()[0].checked, state);
    EXPECT_FALSE(watcher.Entries()[5].checked);
  }
  EXPECT_EQ(popups, 2);

  auto* doomed = new TPopupMenu(nullptr);
  Add(doomed->Items(), "項目(&I)");
  doomed->OnPopup = [&](TObject*) { delete doomed; };
  doomed->Popup(100, 100);
  EXPECT_EQ(WaitForProcessWindow("#32768", 300), nullptr);
}

// The menu runs a message loop of its own; what it dispatches may destroy the item chosen or the
// menu itself before the choice is carried out.
TEST_F(MenusTest, ItemOrMenuDestroyedWhileOpenIsNotClicked) {
  bool destroyExit = true;
  auto* heapMenu = new TPopupMenu(nullptr);
  auto* heapItem = new TMenuItem(heapMenu);
  heapItem->SetCaption("終了(&X)");
  heapItem->OnClick = [&](TObject*) { clicks.push_back("heap menu"); };
  heapMenu->Items()->Add(heapItem);
  THiddenWindow destroyer([&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    if (destroyExit) {
      delete exit;
    } else {
      delete heapMenu;
    }
    return 0;
  });

  PostMessageW(destroyer.Handle(), WM_APP, 0, 0);
  TMenuWatcher first({{WM_CHAR, 'x'}});
  menu.Popup(100, 100);
  ASSERT_TRUE(first.Wait());
  EXPECT_EQ(first.Entries().back().caption, "終了(&X)");
  EXPECT_EQ(menu.Items()->Count(), 5);  // the item left its parent

  destroyExit = false;
  PostMessageW(destroyer.Handle(), WM_APP, 0, 0);
  TMenuWatcher second({{WM_CHAR, 'x'}});
  heapMenu->Popup(100, 100);
  ASSERT_TRUE(second.Wait());
  EXPECT_TRUE(clicks.empty());
}
}  // namespace
