#include "ui/StringList.h"
#include <windows.h>
#include "ui/Exceptions.h"

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERangeError("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const std::string& value) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)] = value;
}

int TStringList::Add(const std::string& value) {
  items_.push_back(value);
  return Count() - 1;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

bool TStringList::SameText(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

int TStringList::IndexOf(const std::string& probe) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(items_[static_cast<size_t>(i)], probe)) return i;
  return -1;
}
