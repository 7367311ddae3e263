#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <string>
#include <vector>
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/ImageList.h"
#include "ui/ListView.h"
#include "ui/Text.h"

namespace {

// One recorded callback. The check state is read while the callback runs, so for a check box
// change the "changing" record holds the old value and the "change" record the new one.
struct TEvent {
  std::string what;
  int index;
  TItemChange change;
  bool checked;
  bool operator==(const TEvent& o) const {
    return what == o.what && index == o.index && change == o.change && checked == o.checked;
  }
};

// Lets gtest print readable records when two event vectors differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TEvent& e) {
  return out << e.what << " row " << e.index << " change " << static_cast<int>(e.change)
             << " checked " << e.checked;
}

// A form with the list set up as the main window sets up its own.
class ListViewTest : public ::testing::Test {
protected:
  ListViewTest() : form(nullptr) {
    form.SetBounds(40, 40, 200, 200);
    list = new TListView(&form, &form);
    list->SetAlign(TAlign::alClient);
    list->AddColumn("タイトル", 144);
    list->SetColumnClick(false);
    list->SetCheckboxes(true);
    list->SetMultiSelect(true);
    list->SetReadOnly(true);
    list->SetHideSelection(false);
    list->SetShowHint(true);
    list->OnChanging = [this](TObject* sender, TListItem item, TItemChange change, bool& allow) {
      EXPECT_EQ(sender, list);
      events.push_back({"changing", item.Index(), change, item.Checked()});
      // The record is made before the answer is given, so a refused change still leaves its
      // "changing" entry.
      allow = allowChanges;
    };
    list->OnChange = [this](TObject*, TListItem item, TItemChange change) {
      events.push_back({"change", item.Index(), change, item.Checked()});
    };
    form.Show();
  }
  ~ListViewTest() override { Application().OnException = nullptr; }

  void AddRows(int count) {
    for (int i = 0; i < count; ++i) list->Add().SetCaption("row " + std::to_string(i));
    // Setting the captions raised events of its own, which would otherwise precede those a test
    // expects.
    events.clear();
  }

  TForm form;
  TListView* list;
  std::vector<TEvent> events;
  bool allowChanges = true;
};

}  // namespace

TEST_F(ListViewTest, IsAReportListWithTheStylesItWasGiven) {
  const LONG_PTR style = GetWindowLongPtrW(list->Handle(), GWL_STYLE);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_EQ(style & (LVS_SINGLESEL | LVS_EDITLABELS), 0);
  EXPECT_EQ(style & (LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_CHILD),
            LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_CHILD);
  const auto ex =
      static_cast<DWORD>(SendMessageW(list->Handle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  // Tips come from a tool tip of the list's own, not from the control's info tips as well.
  EXPECT_EQ(ex & (LVS_EX_CHECKBOXES | LVS_EX_INFOTIP), static_cast<DWORD>(LVS_EX_CHECKBOXES));

  wchar_t text[32] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = text;
  column.cchTextMax = 32;
  ASSERT_TRUE(SendMessageW(list->Handle(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(Narrow(text), "タイトル");
  EXPECT_EQ(column.cx, 144);
}

TEST_F(ListViewTest, AlignedToTheClientAreaItFollowsTheFormsSize) {
  // One size is larger than the fixture's 200 and one smaller, so the list has to grow and then
  // shrink.
  for (int size : {300, 180}) {
    form.SetBounds(40, 40, size, size + 20);
    RECT client, rect;
    GetClientRect(form.Handle(), &client);
    GetWindowRect(list->Handle(), &rect);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height, while
    // the list's window rectangle is in screen coordinates and needs the subtraction.
    EXPECT_EQ(rect.right - rect.left, client.right);
    EXPECT_EQ(rect.bottom - rect.top, client.bottom);
  }
}

TEST_F(ListViewTest, RowPropertiesReadBackWhatWasWritten) {
  TListItem fresh = list->Add();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(fresh.Caption(), "");
  EXPECT_FALSE(fresh.Checked());
  EXPECT_EQ(fresh.ImageIndex(), -1);
  EXPECT_EQ(fresh.Data(), nullptr);
  EXPECT_FALSE(fresh.Selected());

  int data = 0;
  // Long enough that reading the caption back through a smaller fixed buffer would cut it and fail
  // the comparison.
  const std::string longText(700, 'x');
  TListItem row = list->Add();
  row.SetCaption("読み込み中...");
  EXPECT_EQ(row.Caption(), "読み込み中...");
  row.SetCaption(longText);
  EXPECT_EQ(row.Caption(), longText);
  row.SetChecked(true);
  EXPECT_TRUE(row.Checked());
  row.SetChecked(false);
  EXPECT_FALSE(row.Checked());
  row.SetImageIndex(4);
  EXPECT_EQ(row.ImageIndex(), 4);
  row.SetData(&data);
  EXPECT_EQ(row.Data(), &data);
  row.SetSelected(true);
  EXPECT_TRUE(row.Selected());
  EXPECT_FALSE(list->Items(0).Selected());
}

TEST_F(ListViewTest, EachWriteRaisesChangingThenChangeWithWhatChanged) {
  AddRows(3);
  struct TCase {
    const char* name;
    std::function<void(TListItem)> write;
    TItemChange change;
    bool checkedBefore, checkedAfter;
  };
  // The cases run in order on the same row and build on each other: "uncheck" needs the check mark
  // left by "check", and "select" expects the row to be unchecked again.
  const TCase cases[] = {
      {"text", [](TListItem item) { item.SetCaption("new"); }, TItemChange::ctText, false, false},
      {"image", [](TListItem item) { item.SetImageIndex(2); }, TItemChange::ctImage, false, false},
      {"check", [](TListItem item) { item.SetChecked(true); }, TItemChange::ctState, false, true},
      {"uncheck", [](TListItem item) { item.SetChecked(false); }, TItemChange::ctState, true,
       false},
      {"select", [](TListItem item) { item.SetSelected(true); }, TItemChange::ctState, false,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    c.write(list->Items(1));
    EXPECT_EQ(events, (std::vector<TEvent>{{"changing", 1, c.change, c.checkedBefore},
                                           {"change", 1, c.change, c.checkedAfter}}));
  }

  // Neither inserting a row nor storing its data is a change of what the row shows.
  events.clear();
  int data = 0;
  list->Add().SetData(&data);
  EXPECT_TRUE(events.empty());
}

TEST_F(ListViewTest, AUserTogglingACheckBoxReachesTheEventsAndCanBeRefused) {
  AddRows(2);
  // What the control does itself when the user clicks a check box.
  auto toggle = [this](int index, bool on) {
    LVITEMW item{};
    // The mask limits the write to the state image bits, so selection and focus stay as they are.
    item.stateMask = LVIS_STATEIMAGEMASK;
    // The check box is drawn as a state image, where index 1 is unchecked and 2 is checked.
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    SendMessageW(list->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
  };
  toggle(0, true);
  EXPECT_EQ(events, (std::vector<TEvent>{{"changing", 0, TItemChange::ctState, false},
                                         {"change", 0, TItemChange::ctState, true}}));
  EXPECT_TRUE(list->Items(0).Checked());

  events.clear();
  allowChanges = false;
  toggle(1, true);
  // A refusal ends the sequence after "changing": no "change" follows, and the row keeps its old
  // check state.
  EXPECT_EQ(events, (std::vector<TEvent>{{"changing", 1, TItemChange::ctState, false}}));
  EXPECT_FALSE(list->Items(1).Checked());
}

TEST_F(ListViewTest, KeysAndDoubleClicksReachTheirEvents) {
  AddRows(2);
  std::vector<std::pair<WORD, TShiftState>> keys;
  int doubleClicks = 0;
  list->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) { keys.emplace_back(key, shift); };
  list->OnDblClick = [&](TObject* sender) {
    EXPECT_EQ(sender, list);
    ++doubleClicks;
  };

  SendMessageW(list->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  // WM_KEYDOWN carries the key but not Shift or Ctrl, so these are set in the thread's keyboard
  // state, where the high bit 0x80 means held down. The first key was sent before this and
  // therefore expects no modifiers.
  BYTE state[256] = {};
  GetKeyboardState(state);
  state[VK_SHIFT] = 0x80;
  state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  SendMessageW(list->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  // Releases both keys again so that later input on this thread doesn't see them as held.
  state[VK_SHIFT] = state[VK_CONTROL] = 0;
  SetKeyboardState(state);
  EXPECT_EQ(keys, (std::vector<std::pair<WORD, TShiftState>>{{46, 0}, {13, ssShift | ssCtrl}}));

  // LVM_GETITEMRECT reads the wanted part of the row from left, then overwrites the whole
  // structure with the rectangle.
  RECT row{LVIR_LABEL, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(list->Handle(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  // A point just inside the label, halfway down the row, and so clear of the check box to its
  // left.
  const LPARAM at = MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2);
  SendMessageW(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list->Handle(), WM_LBUTTONUP, 0, at);
  // Windows delivers a double click as down, up, double click, up; the whole sequence must count
  // once.
  SendMessageW(list->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list->Handle(), WM_LBUTTONUP, 0, at);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(ListViewTest, InfoTipIsCutToTheBufferWithoutSplittingACharacter) {
  AddRows(2);
  int tipRow = -1;
  list->OnInfoTip = [&](TObject*, TListItem item, std::string& tip) {
    tipRow = item.Index();
    tip = "読み込み中...";
  };
  struct TCase {
    int bufferSize;
    const char* expected;
  };
  // The size counts UTF-16 units including the terminating null. The tip has 8 units, so a buffer
  // of 8 holds 7 and loses one dot, 6 leaves just the five Japanese characters, and 1 has room for
  // the null alone. Those characters take three bytes each in UTF-8, so cutting by bytes would
  // give other results.
  for (const TCase& c : {TCase{64, "読み込み中..."}, TCase{8, "読み込み中.."},
                         TCase{6, "読み込み中"}, TCase{1, ""}}) {
    // The old text must be replaced even when the result is empty, as with size 1.
    wchar_t buffer[64] = L"proposed";
    NMLVGETINFOTIPW info{};
    info.hdr.hwndFrom = list->Handle();
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list->Handle()));
    info.hdr.code = LVN_GETINFOTIPW;
    info.pszText = buffer;
    info.cchTextMax = c.bufferSize;
    info.iItem = 1;
    SendMessageW(form.Handle(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(Narrow(buffer), c.expected) << c.bufferSize;
    EXPECT_EQ(tipRow, 1);
  }

  // A notification from a window that is not one of the form's controls reaches no control.
  tipRow = -1;
  wchar_t buffer[64] = L"";
  NMLVGETINFOTIPW info{};
  info.hdr.hwndFrom = form.Handle();
  info.hdr.code = LVN_GETINFOTIPW;
  info.pszText = buffer;
  info.cchTextMax = 64;
  SendMessageW(form.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(tipRow, -1);
}

TEST_F(ListViewTest, RowsAreAddressedByIndexAndDeletedRowsMoveTheRestUp) {
  AddRows(4);
  list->Items(1).SetSelected(true);
  list->Items(3).SetSelected(true);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_EQ(list->Selected(), 1);
  list->Delete(1);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(1).Caption(), "row 2");
  // The selection moves with its row: old row 3 is now at index 2. With several rows selected, as
  // above, Selected gives the lowest index.
  EXPECT_EQ(list->Selected(), 2);
  // Three rows remain, so valid indexes are 0 to 2 and 3 is the first one past the end.
  EXPECT_THROW(list->Items(3), ERangeError);
  EXPECT_THROW(list->Items(-1), ERangeError);
  EXPECT_THROW(list->Delete(3), ERangeError);
  list->Delete(2);
  EXPECT_EQ(list->SelCount(), 0);
  EXPECT_EQ(list->Selected(), -1);
}

TEST_F(ListViewTest, SmallImagesAreShownUntilTheImageListGoes) {
  // Created without an owner, so the test itself can delete it while the list is still using it.
  auto* images = new TImageList(nullptr);
  list->SetSmallImages(images);
  EXPECT_EQ(
      reinterpret_cast<HIMAGELIST>(SendMessageW(list->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
      images->Handle());
  delete images;
  EXPECT_EQ(
      reinterpret_cast<HIMAGELIST>(SendMessageW(list->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
      nullptr);
  // The list must drop its own pointer as well as the control's handle, or it would return a
  // deleted object.
  EXPECT_EQ(list->SmallImages(), nullptr);
}
