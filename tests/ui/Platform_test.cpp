#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "ui/Text.h"

// The tests run with the Japanese locale (ANSI code page 932), and again for the user's language
// in an English one (1252); the program's own strings are UTF-8 whatever the code page.
TEST(Platform, AnsiCodePageIsThatOfTheLocale) {
  EXPECT_EQ(GetACP(), PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? 932u : 1252u);
}

TEST(Platform, LiteralsAreUtf8AndCrossTheBoundaryWhole) {
  const std::string loading = "読み込み中...";
  EXPECT_EQ(loading.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(loading[0]), 0xE8u);
  EXPECT_EQ(Widen(loading), L"読み込み中...");
  const std::wstring outside = L"\U0001F381 광고 Zoë \xD800";  // an unpaired surrogate too
  EXPECT_EQ(Widen(Narrow(outside)), L"\U0001F381 광고 Zoë \xFFFD");
}
