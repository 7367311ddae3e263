#include "ui/ListView.h"
#include <windowsx.h>
#include <algorithm>
#include <vector>
#include "ui/Callback.h"
#include "ui/Language.h"
#include "ui/Text.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/Dpi.h"
#include "ui/ImageList.h"

namespace {
void InitListViewClass() {
  // The static runs the registration once per process. Its outcome is not examined here; the
  // constructor reports a window that could not be created.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

bool ChangeKind(UINT changed, TItemChange& change) {
  // Compares the whole value, not single bits: LVIF_TEXT | LVIF_IMAGE matches no case and gives
  // false. `change` is then left unset, so callers must test the result before reading it.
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
  // Walks whole characters and stops before one that would pass the limit. With two plain letters,
  // a surrogate pair and a limit of 3, `at` reaches 2, the pair would make 4, and the result is 2.
  // An unpaired surrogate counts as one unit.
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
  // The reply is masked again so that callers such as Checked can compare it with an exact value.
  return static_cast<UINT>(
             SendMessageW(owner_->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(index_), mask)) &
         mask;
}

void TListItem::SetState(UINT mask, UINT value) {
  owner_->CheckIndex(index_);
  LVITEMW item{};
  // Only the bits in stateMask are changed; selecting a row, for example, leaves its focus and
  // check mark alone.
  item.stateMask = mask;
  item.state = value;
  SendMessageW(owner_->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index_),
               reinterpret_cast<LPARAM>(&item));
}

// The check box is a state image held as an index in the state bits: 1 is unchecked, 2 is checked.
// A row with no state image has 0 and so reads as unchecked.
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
  // I_IMAGENONE is itself negative but not -1, so every negative value is folded into -1;
  // SetImageIndex translates the other way.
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
  // FALSE means that a partly visible row is not enough: the list scrolls until the whole row
  // shows.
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
  SetWindowSubclass(Handle(), SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

TListView::~TListView() {
  if (Handle()) RemoveWindowSubclass(Handle(), SubclassProc, 0);
  // The tool tip is owned by the form's window and goes with it.
  if (tips_ && !IsWindow(tips_.get())) tips_.release();
  if (smallImages_) smallImages_->RemoveUser(this);
}

void TListView::SetFillColumn(int margin) {
  fillMargin_ = margin < 0 ? -1 : margin;
  FillColumnNow();
}

void TListView::FillColumnNow() {
  RECT client{};
  if (fillMargin_ < 0 || !GetClientRect(Handle(), &client)) return;
  const int width = std::max<int>(0, client.right - Parent()->Scaled(fillMargin_));
  if (ColumnWidth(0) != width) SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width, 0));
}

int TListView::RowAt(POINT client) const {
  LVHITTESTINFO hit{};
  hit.pt = client;
  const auto row =
      static_cast<int>(SendMessageW(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  return row >= 0 && (hit.flags & LVHT_ONITEM) ? row : -1;
}

int TListView::RowAtCursor() const {
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(Handle(), &at);
  return RowAt(at);
}

TOOLINFOW TListView::TipTool() const {
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Handle());
  return tool;
}

void TListView::AddTipTool() {
  TOOLINFOW tool = TipTool();
  tool.uFlags = TTF_IDISHWND;
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tips_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TListView::RelayToTips(UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer onto another row: the tip of the row before goes, and the tool starts afresh, so
  // that resting on this row shows its own tip (the tool covers the whole list).
  // The pointer leaving the list ends the row too: coming back onto the same row shows its tip.
  if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
    const int row =
        message == WM_MOUSELEAVE ? -1 : RowAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    if (message == WM_MOUSELEAVE) {
      trackingLeave_ = false;
    } else if (!trackingLeave_) {
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Handle(), 0};
      trackingLeave_ = TrackMouseEvent(&track) != FALSE;
    }
    if (row != tipRow_) {
      tipRow_ = row;
      TOOLINFOW tool = TipTool();
      SendMessageW(tips_.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      AddTipTool();
    }
  }
  MSG msg{Handle(), message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
  const DWORD at = GetMessagePos();
  msg.pt = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  SendMessageW(tips_.get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

void TListView::TipNeedsText(NMTTDISPINFOW& info) {
  // The list asks its parent for the row's tip, as a list view with info tips does.
  tipText_.assign(INFOTIPSIZE, L'\0');
  info.lpszText = tipText_.data();
  tipRow_ = RowAtCursor();
  if (tipRow_ < 0) return;
  LVITEMW item{};
  item.iSubItem = 0;
  item.pszText = tipText_.data();
  item.cchTextMax = static_cast<int>(tipText_.size());
  SendMessageW(Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(tipRow_),
               reinterpret_cast<LPARAM>(&item));
  NMLVGETINFOTIPW ask{};
  ask.hdr.hwndFrom = Handle();
  ask.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(Handle()));
  ask.hdr.code = LVN_GETINFOTIPW;
  ask.pszText = tipText_.data();
  ask.cchTextMax = static_cast<int>(tipText_.size());
  ask.iItem = tipRow_;
  SendMessageW(GetParent(Handle()), WM_NOTIFY, ask.hdr.idFrom, reinterpret_cast<LPARAM>(&ask));
}

LRESULT CALLBACK TListView::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data) noexcept {
  auto* self = reinterpret_cast<TListView*>(data);
  if (message == WM_NOTIFY && self->tips_ && lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->hwndFrom == self->tips_.get() && header->code == TTN_GETDISPINFOW)
      return Guarded<LRESULT>(0, [&] {
        self->TipNeedsText(*reinterpret_cast<NMTTDISPINFOW*>(lParam));
        return LRESULT(0);
      });
  }
  if (self->tips_ &&
      ((message >= WM_MOUSEFIRST && message <= WM_MBUTTONUP) || message == WM_MOUSELEAVE))
    Guarded([&] { self->RelayToTips(message, wParam, lParam); });
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  // The client area changes with the list's size and with its vertical scroll bar.
  if (message == WM_SIZE) Guarded([&] { self->FillColumnNow(); });
  return result;
}

void TListView::SetStyleBit(DWORD bit, bool on) {
  const LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
  // The new style is built from the current one to preserve the other bits, and is written only
  // when it differs.
  const LONG_PTR wanted =
      on ? (style | static_cast<LONG_PTR>(bit)) : (style & ~static_cast<LONG_PTR>(bit));
  if (wanted != style) SetWindowLongPtrW(Handle(), GWL_STYLE, wanted);
}

void TListView::SetExtendedStyleBit(DWORD bit, bool on) {
  // The message takes a mask and a value, so the other extended styles stay as they are without
  // being read first.
  SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
}

void TListView::SetAlign(TAlign align) {
  align_ = align;
  RECT client;
  // Client alignment takes effect at once instead of at the next resize of the parent. Any other
  // alignment is only stored, and the present bounds remain.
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
  SendMessageW(Handle(), LVM_INSERTCOLUMNW, static_cast<WPARAM>(ColumnCount()),
               reinterpret_cast<LPARAM>(&column));
}

int TListView::ColumnCount() const {
  const auto count = static_cast<int>(SendMessageW(
      reinterpret_cast<HWND>(SendMessageW(Handle(), LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
  return count < 0 ? 0 : count;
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
  const int count = ColumnCount();
  int room = client.right;
  for (int i = 0; i < count; ++i)
    if (i != column) room -= ColumnWidth(i);
  if (ColumnWidth(column) < room)
    SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(room, 0));
}

void TListView::ChangeScale(unsigned newDpi, unsigned oldDpi) {
  TWinControl::ChangeScale(newDpi, oldDpi);
  if (fillMargin_ >= 0) {
    FillColumnNow();
    return;
  }
  for (int i = 0, count = ColumnCount(); i < count; ++i)
    SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                 MAKELPARAM(ScaleValue(ColumnWidth(i), newDpi, oldDpi), 0));
}

void TListView::SetColumnClick(bool value) { SetStyleBit(LVS_NOSORTHEADER, !value); }
void TListView::SetCheckboxes(bool value) { SetExtendedStyleBit(LVS_EX_CHECKBOXES, value); }
void TListView::SetMultiSelect(bool value) { SetStyleBit(LVS_SINGLESEL, !value); }
void TListView::SetReadOnly(bool value) { SetStyleBit(LVS_EDITLABELS, !value); }
void TListView::SetHideSelection(bool value) { SetStyleBit(LVS_SHOWSELALWAYS, !value); }
// The tips come from a tool tip of the list's own, the same on every Windows and under Wine (whose
// list view asks for no info tip): it covers the list, and when it is about to show it asks the
// list, which asks its parent with LVN_GETINFOTIP for the row under the pointer.
void TListView::SetShowHint(bool value) {
  if (!value) {
    tips_.reset();
    return;
  }
  if (tips_) return;
  tips_.reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, GetParent(Handle()), nullptr,
                              GetModuleHandleW(nullptr), nullptr));
  if (!tips_) return;
  AddTipTool();
  // Long captions wrap instead of running off the screen.
  SendMessageW(tips_.get(), TTM_SETMAXTIPWIDTH, 0, 400);
}
void TListView::SetShowColumnHeaders(bool value) { SetStyleBit(LVS_NOCOLUMNHEADER, !value); }

void TListView::SetSmallImages(TImageList* images) {
  if (smallImages_ == images) return;
  // The view leaves the old list before joining the new one, so it is registered with one list at
  // most. ImagesDestroyed comes through here too, so RemoveUser is also called on a list that is
  // being destroyed, and a walk over its users must allow for that removal.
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
  // An index equal to Count() is refused, and an empty list refuses every index. The check proves
  // only that some row is there: after Delete(0), a TListItem holding index 3 addresses the row
  // that used to be at 4.
  if (index < 0 || index >= Count())
    throw ERangeError(FormatMessageText(UiTexts().ListIndexOutOfBounds, std::to_string(index)));
}

TListItem TListView::Items(int index) {
  CheckIndex(index);
  return TListItem(this, index);
}

TListItem TListView::Add() {
  LVITEMW item{};
  // LVIF_PARAM with the zeroed lParam makes Data() start as null, and LVIF_IMAGE with I_IMAGENONE
  // keeps the row from showing the first picture.
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  item.iItem = Count();
  item.pszText = const_cast<wchar_t*>(L"");
  item.iImage = I_IMAGENONE;
  const auto index =
      static_cast<int>(SendMessageW(Handle(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (index < 0) throw Exception(UiTexts().ListRowNotAdded);
  // Uses the index the control returned, not the one that was asked for.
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
  // Starting from -1 makes the search include row 0.
  return static_cast<int>(
      SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool TListView::HandleNotify(NMHDR* header, LRESULT& result) {
  // Returning true means that the event was handled and `result` is set; each false return leaves
  // `result` untouched.
  switch (header->code) {
    case LVN_ITEMCHANGING: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      TItemChange kind;
      // A negative iItem stands for no single row, so there is no TListItem to hand over.
      if (!OnChanging || change->iItem < 0 || !ChangeKind(change->uChanged, kind)) return false;
      bool allow = true;
      OnChanging(this, TListItem(this, change->iItem), kind, allow);
      // The reply is the reverse of `allow`: TRUE tells the control to refuse the change. A
      // handler that leaves `allow` alone lets the change through.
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
      // The test on cchTextMax also protects the subtraction below, where 0 - 1 as a size_t would
      // become a huge limit.
      if (!OnInfoTip || info->iItem < 0 || !info->pszText || info->cchTextMax <= 0) return false;
      // The handler receives the text already in the control's buffer and may extend or replace
      // it.
      std::string tip = Narrow(info->pszText);
      OnInfoTip(this, TListItem(this, info->iItem), tip);
      const std::wstring wide = Widen(tip);
      // One unit is kept for the terminator, which wstring::copy does not write: with cchTextMax
      // 80, at most 79 units are copied and the zero lands at index 79 or before.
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
