#pragma once
// A report-style list view with check boxes, multi-select, small images, per-item data and the
// events OnChanging/OnChange (from LVN_ITEMCHANGING/LVN_ITEMCHANGED), OnDblClick, OnKeyDown and
// OnInfoTip. Rows are addressed by index through TListItem.
#include <string>
#include <windows.h>
#include <commctrl.h>
#include "ui/Controls.h"

class TListView;
class TImageList;

// What changed in a row, as the list reports it.
enum class TItemChange { ctText, ctImage, ctState };

// A row of a list view, by index. Every getter reads the control's own state; every setter
// writes to the control (which then raises OnChanging/OnChange), except SetData, which writes
// only a different value.
class TListItem {
public:
  TListItem(TListView* owner, int index) : owner_(owner), index_(index) {}
  TListView* Owner() const { return owner_; }
  int Index() const { return index_; }

  std::string Caption() const;
  void SetCaption(const std::string& text);
  // The text of a further column (1, 2, ...) of the row; 0 is the caption.
  std::string SubItem(int column) const;
  void SetSubItem(int column, const std::string& text);
  bool Checked() const;
  void SetChecked(bool checked);
  int ImageIndex() const;
  void SetImageIndex(int image);
  void* Data() const;
  void SetData(void* data);
  bool Selected() const;
  void SetSelected(bool selected);
  bool Focused() const;
  void SetFocused(bool focused);
  // Scrolls the list so that the row is in view.
  void MakeVisible();

private:
  // The row's state bits of `mask`, read from and written to the control.
  UINT State(UINT mask) const;
  void SetState(UINT mask, UINT value);

  TListView* owner_;
  int index_;
};

using TLVChangingEvent =
    std::function<void(TObject* sender, TListItem item, TItemChange change, bool& allowChange)>;
using TLVChangeEvent = std::function<void(TObject* sender, TListItem item, TItemChange change)>;
using TLVInfoTipEvent = std::function<void(TObject* sender, TListItem item, std::string& tip)>;

// Defaults as created: one-selection, HideSelection true, ReadOnly false, ColumnClick true, no
// check boxes, no tips. OnChanging/OnChange run for changes of a row's text, picture or state
// alone (uChanged LVIF_TEXT, LVIF_IMAGE or LVIF_STATE), as the control reports them; insertion
// raises neither. OnKeyDown sees the key of LVN_KEYDOWN (changing it has no effect on the
// control) with the shift state from GetKeyState.
class TListView : public TWinControl {
public:
  TListView(TComponent* owner, TForm* parent);
  ~TListView() override;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  void AddColumn(const std::string& caption, int width);
  void SetColumnClick(bool value);
  void SetCheckboxes(bool value);
  void SetMultiSelect(bool value);
  void SetReadOnly(bool value);
  void SetHideSelection(bool value);
  void SetShowHint(bool value);
  // Column headers shown (the default) or none.
  void SetShowColumnHeaders(bool value);
  void SetSmallImages(TImageList* images);
  TImageList* SmallImages() const { return smallImages_; }

  int Count() const;
  // The row at an index; an index outside 0..Count-1 raises ERangeError.
  TListItem Items(int index);
  // Appends a row and returns it.
  TListItem Add();
  void Delete(int index);
  int SelCount() const;
  // The first selected row's index, or -1.
  int Selected() const;

  TLVChangingEvent OnChanging;
  TLVChangeEvent OnChange;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  TLVInfoTipEvent OnInfoTip;

  bool HandleNotify(NMHDR* header, LRESULT& result) override;
  void ParentResized(int clientWidth, int clientHeight) override;
  // Column widths follow the DPI too (a width the user dragged keeps its proportion).
  void ChangeScale(unsigned newDpi, unsigned oldDpi) override;
  int ColumnWidth(int column) const;
  // The column as wide as the client area less the other columns, or as its longest row where
  // that is wider (the list then scrolls sideways).
  void FitColumn(int column);
  // The one column fills the list's client area but `margin` (at 96 DPI) and follows every change
  // of it (the list's size, a vertical scroll bar shown or hidden), so the list never scrolls
  // sideways. A negative margin lets the column keep its own width again.
  void SetFillColumn(int margin);

private:
  friend class TImageList;
  friend class TListItem;
  void CheckIndex(int index) const;
  void SetStyleBit(DWORD bit, bool on);
  void SetExtendedStyleBit(DWORD bit, bool on);
  // The image list is being destroyed.
  void ImagesDestroyed() { SetSmallImages(nullptr); }
  // The image list's picture size changed: the rows are measured again.
  void ImagesResized();

  void FillColumnNow();
  // The row at a point of the client area, or under the pointer; -1 where there is none.
  int RowAt(POINT client) const;
  int RowAtCursor() const;
  int ColumnCount() const;
  // The list's one tool of the tool tip (it covers the whole list), as the tool tip names it.
  TOOLINFOW TipTool() const;
  void AddTipTool();
  // Hands the tool tip a mouse message of the list.
  void RelayToTips(UINT message, WPARAM wParam, LPARAM lParam);
  // The tool tip asks for its text: the row's, or what the parent's handler makes of it.
  void TipNeedsText(NMTTDISPINFOW& info);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data) noexcept;

  TAlign align_ = TAlign::alNone;
  TImageList* smallImages_ = nullptr;
  int fillMargin_ = -1;
  TWindowHandle tips_;
  int tipRow_ = -1;
  bool trackingLeave_ = false;
  std::wstring tipText_;
};
