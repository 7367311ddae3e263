#include "ui/ListView.h"
#include <vector>
#include "ui/Language.h"
#include "ui/Text.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/Dpi.h"
#include "ui/ImageList.h"

namespace {
void InitListViewClass() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

bool ChangeKind(UINT changed, TItemChange& change) {
  switch (changed) {
    case LVIF_TEXT:
      change = TItemChange::ctText;
      return true;
    case LVIF_IMAGE:
      change = TItemChange::ctImage;
      return true;
    case LVIF_STATE:
      change = TItemChange::ctState;
      return true;
    default:
      return false;
  }
}

// Cuts a UTF-16 text to at most `limit` units without splitting a surrogate pair.
size_t CutLength(const std::wstring& text, size_t limit) {
  size_t at = 0;
  while (at < text.size()) {
    const bool pair =
        IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]);
    const size_t step = pair ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}
}  // namespace

std::string TListItem::Caption() const { return SubItem(0); }

void TListItem::SetCaption(const std::string& text) { SetSubItem(0, text); }

std::string TListItem::SubItem(int column) const {
  owner_->CheckIndex(index_);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const auto length = static_cast<size_t>(SendMessageW(owner_->Handle(), LVM_GETITEMTEXTW,
                                                         static_cast<WPARAM>(index_),
                                                         reinterpret_cast<LPARAM>(&item)));
    if (length + 1 < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

void TListItem::SetSubItem(int column, const std::string& text) {
  owner_->CheckIndex(index_);
  std::wstring wide = Widen(text);
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = wide.data();
  SendMessageW(owner_->Handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(index_),
               reinterpret_cast<LPARAM>(&item));
}

UINT TListItem::State(UINT mask) const {
  owner_->CheckIndex(index_);
  return static_cast<UINT>(
             SendMessageW(owner_->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index_), mask)) &
         mask;
}

void TListItem::SetState(UINT mask, UINT value) {
  owner_->CheckIndex(index_);
  LVITEMW item{};
  item.stateMask = mask;
  item.state = value;
  SendMessageW(owner_->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index_),
               reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Checked() const { return State(LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2); }

void TListItem::SetChecked(bool checked) {
  SetState(LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1));
}

int TListItem::ImageIndex() const {
  owner_->CheckIndex(index_);
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index_;
  SendMessageW(owner_->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage < 0 ? -1 : item.iImage;
}

void TListItem::SetImageIndex(int image) {
  owner_->CheckIndex(index_);
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index_;
  item.iImage = image < 0 ? I_IMAGENONE : image;
  SendMessageW(owner_->Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void* TListItem::Data() const {
  owner_->CheckIndex(index_);
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index_;
  SendMessageW(owner_->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return reinterpret_cast<void*>(item.lParam);
}

void TListItem::SetData(void* data) {
  // The data slot is no part of what the row shows: an unchanged value is not written, so
  // that storing it raises no change notification.
  if (Data() == data) return;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index_;
  item.lParam = reinterpret_cast<LPARAM>(data);
  SendMessageW(owner_->Handle(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

bool TListItem::Selected() const { return State(LVIS_SELECTED) != 0; }

void TListItem::SetSelected(bool selected) {
  SetState(LVIS_SELECTED, selected ? LVIS_SELECTED : 0);
}

bool TListItem::Focused() const { return State(LVIS_FOCUSED) != 0; }

void TListItem::SetFocused(bool focused) { SetState(LVIS_FOCUSED, focused ? LVIS_FOCUSED : 0); }

void TListItem::MakeVisible() {
  owner_->CheckIndex(index_);
  SendMessageW(owner_->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index_), FALSE);
}

TListView::TListView(TComponent* owner, TForm* parent) : TWinControl(owner, parent) {
  InitListViewClass();
  // The image list belongs to its TImageList, not to the control.
  CreateControlWindow(WS_EX_CLIENTEDGE, WC_LISTVIEWW, "",
                      WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SINGLESEL |
                          LVS_EDITLABELS | LVS_SHAREIMAGELISTS,
                      0, 0, 250, 150);
  if (!Handle()) throw Exception(UiTexts().ListViewNotCreated);
}

TListView::~TListView() {
  if (smallImages_) smallImages_->RemoveUser(this);
}

void TListView::SetStyleBit(DWORD bit, bool on) {
  const LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
  const LONG_PTR wanted =
      on ? (style | static_cast<LONG_PTR>(bit)) : (style & ~static_cast<LONG_PTR>(bit));
  if (wanted != style) SetWindowLongPtrW(Handle(), GWL_STYLE, wanted);
}

void TListView::SetExtendedStyleBit(DWORD bit, bool on) {
  SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TListView::SetAlign(TAlign align) {
  align_ = align;
  RECT client;
  if (align_ == TAlign::alClient && GetClientRect(GetParent(Handle()), &client))
    ParentResized(client.right, client.bottom);
}

void TListView::ParentResized(int clientWidth, int clientHeight) {
  if (align_ == TAlign::alClient) SetBounds(0, 0, clientWidth, clientHeight);
}

void TListView::AddColumn(const std::string& caption, int width) {
  std::wstring text = Widen(caption);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = text.data();
  column.cx = width;
  const auto count = static_cast<int>(SendMessageW(
      reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
  SendMessageW(Handle(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(count < 0 ? 0 : count),
               reinterpret_cast<LPARAM>(&column));
}

int TListView::ColumnWidth(int column) const {
  return static_cast<int>(
      SendMessageW(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

void TListView::FitColumn(int column) {
  SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
               MAKELPARAM(LVSCW_AUTOSIZE, 0));
  RECT client{};
  if (!GetClientRect(Handle(), &client)) return;
  // The other columns keep their widths: this one takes what they leave.
  const auto count = static_cast<int>(SendMessageW(
      reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
  int room = client.right;
  for (int i = 0; i < count; ++i)
    if (i != column) room -= ColumnWidth(i);
  if (ColumnWidth(column) < room)
    SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(room, 0));
}

void TListView::ChangeScale(unsigned newDpi, unsigned oldDpi) {
  TWinControl::ChangeScale(newDpi, oldDpi);
  HWND header = reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0));
  const auto count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                 MAKELPARAM(ScaleValue(ColumnWidth(i), newDpi, oldDpi), 0));
}

void TListView::SetColumnClick(bool value) { SetStyleBit(LVS_NOSORTHEADER, !value); }
void TListView::SetCheckboxes(bool value) { SetExtendedStyleBit(LVS_EX_CHECKBOXES, value); }
void TListView::SetMultiSelect(bool value) { SetStyleBit(LVS_SINGLESEL, !value); }
void TListView::SetReadOnly(bool value) { SetStyleBit(LVS_EDITLABELS, !value); }
void TListView::SetHideSelection(bool value) { SetStyleBit(LVS_SHOWSELALWAYS, !value); }
void TListView::SetShowHint(bool value) { SetExtendedStyleBit(LVS_EX_INFOTIP, value); }
void TListView::SetShowColumnHeaders(bool value) { SetStyleBit(LVS_NOCOLUMNHEADER, !value); }

void TListView::SetSmallImages(TImageList* images) {
  if (smallImages_ == images) return;
  if (smallImages_) smallImages_->RemoveUser(this);
  smallImages_ = images;
  if (smallImages_) smallImages_->AddUser(this);
  SendMessageW(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(smallImages_ ? smallImages_->Handle() : nullptr));
}

void TListView::ImagesResized() {
  // Setting the same list again may be taken as no change: the control measures its rows when
  // a list is set.
  SendMessageW(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, 0);
  SendMessageW(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL,
               reinterpret_cast<LPARAM>(smallImages_ ? smallImages_->Handle() : nullptr));
}

int TListView::Count() const {
  return static_cast<int>(SendMessageW(Handle(), LVM_GETITEMCOUNT, 0, 0));
}

void TListView::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError(FormatMessageText(UiTexts().ListIndexOutOfBounds, std::to_string(index)));
}

TListItem TListView::Items(int index) {
  CheckIndex(index);
  return TListItem(this, index);
}

TListItem TListView::Add() {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  item.iItem = Count();
  item.pszText = const_cast<wchar_t*>(L"");
  item.iImage = I_IMAGENONE;
  const auto index =
      static_cast<int>(SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (index < 0) throw Exception(UiTexts().ListRowNotAdded);
  return TListItem(this, index);
}

void TListView::Delete(int index) {
  CheckIndex(index);
  SendMessageW(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
}

int TListView::SelCount() const {
  return static_cast<int>(SendMessageW(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

int TListView::Selected() const {
  return static_cast<int>(
      SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool TListView::HandleNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case LVN_ITEMCHANGING: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      TItemChange kind;
      if (!OnChanging || change->iItem < 0 || !ChangeKind(change->uChanged, kind)) return false;
      bool allow = true;
      OnChanging(this, TListItem(this, change->iItem), kind, allow);
      result = allow ? FALSE : TRUE;
      return true;
    }
    case LVN_ITEMCHANGED: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      TItemChange kind;
      if (!OnChange || change->iItem < 0 || !ChangeKind(change->uChanged, kind)) return false;
      OnChange(this, TListItem(this, change->iItem), kind);
      result = 0;
      return true;
    }
    case NM_DBLCLK:
      if (!OnDblClick) return false;
      OnDblClick(this);
      result = 0;
      return true;
    case LVN_KEYDOWN: {
      if (!OnKeyDown) return false;
      WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
      OnKeyDown(this, key, KeyboardShiftState());
      result = 0;
      return true;
    }
    case LVN_GETINFOTIPW: {
      auto* info = reinterpret_cast<NMLVGETINFOTIPW*>(header);
      if (!OnInfoTip || info->iItem < 0 || !info->pszText || info->cchTextMax <= 0) return false;
      std::string tip = Narrow(info->pszText);
      OnInfoTip(this, TListItem(this, info->iItem), tip);
      const std::wstring wide = Widen(tip);
      const size_t length = CutLength(wide, static_cast<size_t>(info->cchTextMax) - 1);
      wide.copy(info->pszText, length);
      info->pszText[length] = L'\0';
      result = 0;
      return true;
    }
    default:
      return false;
  }
}
