#include <gtest/gtest.h>
#include <windows.h>
#include <string>

// The program's strings are code page 932 bytes; the tests run with the Japanese locale.
TEST(Platform, AnsiCodePageIs932) { EXPECT_EQ(GetACP(), 932u); }

TEST(Platform, LiteralsAreCompiledToCodePage932) {
  const std::string loading = "読み込み中...";
  EXPECT_EQ(loading.size(), 13u);
  EXPECT_EQ(static_cast<unsigned char>(loading[0]), 0x93u);
}
