/*
 * Picks the message table that the rest of the program reads its error texts from. UiTexts asks
 * UiLanguage on each call, and UiLanguage lets a forced value in an atomic win over the user's own
 * language. Forcing another language therefore changes the next lookup, while a text pointer
 * fetched earlier still points into the table it came from.
 */
#include "ui/Language.h"
#include <windows.h>
#include <atomic>

namespace {
TLanguage UserLanguage() {
  // PRIMARYLANGID drops the sublanguage, so 0x0411 becomes 0x11, LANG_JAPANESE. The static is
  // initialised once, even when several threads make the first call.
  static const TLanguage language = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE
                                        ? TLanguage::Japanese
                                        : TLanguage::English;
  return language;
}

// The language SetUiLanguage forced, as its enumerator's value; -1 when none is.
std::atomic<int> forcedLanguage{-1};
}  // namespace

TLanguage UiLanguage() {
  // Loaded once, so the test and the cast see the same value even if another thread stores in
  // between.
  const int forced = forcedLanguage.load();
  return forced < 0 ? UserLanguage() : static_cast<TLanguage>(forced);
}

void SetUiLanguage(std::optional<TLanguage> language) {
  // The enumerators are 0 and 1, so -1 cannot collide with a real language.
  forcedLanguage.store(language ? static_cast<int>(*language) : -1);
}

// Designated initialisers must keep the field order of TUiTexts, and a field left out would be a
// null pointer. Both tables need the same number of "%s" in a field, because the callers fill them
// in without knowing the language.
const TUiTexts kJapaneseUiTexts{
    .InvalidCast = "無効なクラス型キャスト",
    .WindowNotCreated = "ウィンドウを作成できません",
    .UnknownError = "不明なエラーが発生しました",
    .ListIndexOutOfBounds = "リストのインデックスが範囲を超えています (%s)",
    .ListViewNotCreated = "リストビューを作成できません",
    .ListRowNotAdded = "リストに行を追加できません",
    .IniFileNotWritable = "%s に書き込めません",
    .IniFileNotReadable = "%s を読み込めません (%s)",
    .RegistryKeyNotCreated = "キー %s の作成に失敗しました",
    .RegistryValueNotRead = "'%s' の取得に失敗しました",
    .RegistryValueBadType = "'%s' のデータ型が不正です",
    .RegistryValueNotWritten = "'%s' の設定に失敗しました",
    .RegistryValueNotDeleted = "'%s' の削除に失敗しました",
    .WindowListIndexOutOfBounds =
        "ウィンドウリストのインデックスが範囲を超えています (%s, 件数 %s)",
};

const TUiTexts kEnglishUiTexts{
    .InvalidCast = "Invalid class type cast",
    .WindowNotCreated = "The window cannot be created",
    .UnknownError = "An unknown error has occurred",
    .ListIndexOutOfBounds = "List index out of bounds (%s)",
    .ListViewNotCreated = "The list view cannot be created",
    .ListRowNotAdded = "Cannot add a row to the list",
    .IniFileNotWritable = "Cannot write to %s",
    .IniFileNotReadable = "Cannot read %s (%s)",
    .RegistryKeyNotCreated = "Failed to create key %s",
    .RegistryValueNotRead = "Failed to read '%s'",
    .RegistryValueBadType = "Invalid data type for '%s'",
    .RegistryValueNotWritten = "Failed to write '%s'",
    .RegistryValueNotDeleted = "Failed to delete '%s'",
    .WindowListIndexOutOfBounds = "Window list index out of bounds (%s, count %s)",
};

const TUiTexts& UiTexts() {
  return UiLanguage() == TLanguage::Japanese ? kJapaneseUiTexts : kEnglishUiTexts;
}
