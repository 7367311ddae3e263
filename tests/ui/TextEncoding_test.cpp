// The encoding decision, for any system: the code pages are given, the text comes from corpora.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "ui/Text.h"
#include "ui/TextEncoding.h"

namespace {
const TCodePages kWestern{1252, 1252};
const TCodePages kJapanese{932, 932};
const TCodePages kChinese{936, 936};
const TCodePages kUtf8Japanese{65001, 932};  // "Use Unicode UTF-8" with a Japanese user locale
const TCodePages kUtf8Only{65001, 0};        // a user locale with no legacy code page

std::string In(unsigned codePage, const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  std::string bytes(wide.size() * 4 + 1, '\0');
  BOOL usedDefault = FALSE;
  bytes.resize(static_cast<size_t>(WideCharToMultiByte(
      codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes.data(),
      static_cast<int>(bytes.size()), nullptr, codePage == CP_UTF8 ? nullptr : &usedDefault)));
  EXPECT_FALSE(usedDefault) << utf8 << " in " << codePage;
  return bytes;
}

const char* Name(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Legacy:
      return "legacy";
    case TTextEncoding::Utf8:
      return "UTF-8";
    case TTextEncoding::Utf8Mark:
      return "UTF-8 with a mark";
    case TTextEncoding::Utf16Le:
      return "UTF-16LE";
    case TTextEncoding::Utf16Be:
      return "UTF-16BE";
  }
  return "?";
}

// Text a person writes in UTF-8, in many scripts, each as a settings line.
const char* const kUtf8Corpus[] = {
    "Caption0=Café Paris",
    "Caption0=Zoë Café",
    "Caption0=Hawaiʻi",
    "Caption0=Cafe\u0301 (NFD)",
    "Caption0=ราคาพิเศษ วันนี้",
    "Caption0=מבצע מיוחד",
    "Caption0=عرض خاص",
    "Caption0=Ｆｕｌｌ ｗｉｄｔｈ",
    "Caption0=Ελλάδα",
    "Caption0=Скидки недели",
    "Caption0=Żółć gęślą jaźń",
    "Caption0=Tiếng Việt",
    "Caption0=25°C – €5 ™",
    "Caption0=👨‍👩‍👧 🎁",
    "Caption0=优惠券",
    "Caption0=限时特价",
    "Caption0=한국어 광고",
    "Caption0=天気予報 - 週間",
    "Caption0=広告",
};

// Text that earlier versions wrote in CP932, each as a settings line.
const char* const kCp932Corpus[] = {
    "Caption0=ﾆｺﾆｺ",   "Caption0=ﾏｲ",       "Caption0=ﾂｰ",           "Caption0=筍ー",
    "Caption0=苺大福", "Caption0=茫然",     "Caption0=凜々",         "Caption0=ｿﾌﾄ",
    "Caption0=ｾｰﾙ",    "Caption0=天気予報", "Caption0=ニコニコ動画", "Caption0=ﾃﾞｼﾞﾀﾙ時計",
    "Caption0=纊",     "Caption0=≒ ①",      "Caption0=ｱｲｳｴｵ",        "Caption0=ﾊﾞｰｹﾞﾝ 50%",
};
}  // namespace

// What decides the reading of a file, case by case.
TEST(TextEncoding, TheReadingFollowsTheDecisionTable) {
  struct TCase {
    const char* name;
    std::string bytes;
    TCodePages pages;
    TTextEncoding expected;
  };
  const TCase cases[] = {
      {"a UTF-8 mark", "\xEF\xBB\xBF[S]\r\n", kJapanese, TTextEncoding::Utf8Mark},
      {"a UTF-16LE mark", std::string("\xFF\xFE[\0", 4), kWestern, TTextEncoding::Utf16Le},
      {"a UTF-16BE mark", std::string("\xFE\xFF\0[", 4), kWestern, TTextEncoding::Utf16Be},
      {"nothing", "", kJapanese, TTextEncoding::Legacy},
      {"ASCII", "[S]\r\nCaption0=Weather map\r\n", kWestern, TTextEncoding::Legacy},
      {"ANSI bytes on 1252", "Caption0=Caf\xE9\r\n", kWestern, TTextEncoding::Legacy},
      {"UTF-8 on 1252", "Caption0=Caf\xC3\xA9 Paris\r\n", kWestern, TTextEncoding::Utf8},
      {"UTF-8 that reads as 1252 text too (Ã©)", "Caption0=Ã©\r\n", kWestern, TTextEncoding::Utf8},
      {"CP932 under UTF-8", In(932, "Caption0=天気"), kUtf8Japanese, TTextEncoding::Legacy},
      {"UTF-8 under UTF-8", "Caption0=Caf\xC3\xA9\r\n", kUtf8Japanese, TTextEncoding::Utf8},
      {"no legacy code page", "Caption0=\x93\x56\r\n", kUtf8Only, TTextEncoding::Legacy},
      {"GBK on 936", In(936, "Caption0=优惠券"), kChinese, TTextEncoding::Legacy},
      {"UTF-8 Chinese on 936", "Caption0=优惠券", kChinese, TTextEncoding::Utf8},
  };
  for (const TCase& c : cases)
    EXPECT_STREQ(Name(ReadingEncoding(c.bytes, c.pages)), Name(c.expected)) << c.name;
}

// On a Western system every UTF-8 text is UTF-8, though almost any bytes are 1252 text.
TEST(TextEncoding, UnmarkedUtf8IsUtf8OnASingleBytePage) {
  for (const char* line : kUtf8Corpus) {
    EXPECT_STREQ(Name(ReadingEncoding(line, kWestern)), "UTF-8") << line;
    EXPECT_STREQ(Name(ReadingEncoding(line, kUtf8Japanese)), "UTF-8") << line;
  }
}

// On a Japanese system both readings are weighed where the bytes are both: CP932 that earlier
// versions wrote stays CP932 (half-width kana that are valid UTF-8 among them), and text a person
// wrote in UTF-8 is UTF-8.
TEST(TextEncoding, OnCodePage932BothReadingsAreWeighed) {
  for (const char* line : kCp932Corpus) {
    const std::string bytes = In(932, line);
    EXPECT_STREQ(Name(ReadingEncoding(bytes, kJapanese)), "legacy") << line;
    EXPECT_STREQ(Name(ReadingEncoding(bytes, kUtf8Japanese)), "legacy") << line;
    std::string text;
    EXPECT_TRUE(DecodeText(TTextEncoding::Legacy, 932, bytes, text));
    EXPECT_EQ(text, line);
  }
  for (const char* line : kUtf8Corpus)
    EXPECT_STREQ(Name(ReadingEncoding(line, kJapanese)), "UTF-8") << line;
  // Every two half-width kana.
  for (int first = 0xA1; first <= 0xDF; ++first) {
    for (int second = 0xA1; second <= 0xDF; ++second) {
      const std::string bytes = {'k', '=', static_cast<char>(first), static_cast<char>(second)};
      ASSERT_STREQ(Name(ReadingEncoding(bytes, kJapanese)), "legacy") << first << " " << second;
    }
  }
}

// A file moved from a Western system to a Japanese one: bytes of 1252 that are no CP932 text do
// not decode, so that the file can keep them as they are.
TEST(TextEncoding, BytesThatAreNoTextOfTheCodePageSaySo) {
  std::string text;
  EXPECT_FALSE(DecodeText(TTextEncoding::Legacy, 932, "Caf\xE9", text));
  EXPECT_TRUE(DecodeText(TTextEncoding::Legacy, 1252, "Caf\xE9", text));
  EXPECT_EQ(text, "Café");
  EXPECT_FALSE(DecodeText(TTextEncoding::Legacy, 0, "\x93\x56", text));
  EXPECT_FALSE(DecodeText(TTextEncoding::Utf16Le, 0, std::string("\x00\xD8", 2), text));
  EXPECT_FALSE(DecodeText(TTextEncoding::Utf8, 0, "\xC3", text));
  // What goes into CP932 must come back as itself: NEC's copy of an IBM character comes back as
  // IBM's, so it does not fit; a character outside the code page does not either.
  std::string bytes;
  EXPECT_TRUE(EncodeText(TTextEncoding::Legacy, 932, "天気 ｿﾌﾄ", bytes));
  EXPECT_FALSE(EncodeText(TTextEncoding::Legacy, 932, "Café", bytes));
  EXPECT_FALSE(EncodeText(TTextEncoding::Legacy, 932, "🎁", bytes));
}

// What a save writes, case by case.
TEST(TextEncoding, TheWritingFollowsTheDecisionTable) {
  struct TCase {
    const char* name;
    TWriteFacts facts;
    TCodePages pages;
    TTextEncoding expected;
  };
  using E = TTextEncoding;
  const TCase cases[] = {
      {"UTF-16LE keeps it", {E::Utf16Le}, kJapanese, E::Utf16Le},
      {"UTF-16BE keeps it", {E::Utf16Be}, kWestern, E::Utf16Be},
      {"UTF-8 with a mark becomes UTF-16LE", {E::Utf8Mark, false, true}, kJapanese, E::Utf16Le},
      {"ASCII stays unmarked", {E::Utf8, false, true}, kWestern, E::Legacy},
      {"new on 932, fitting", {E::Legacy, true, false, true}, kJapanese, E::Legacy},
      {"CP932 on 932, fitting", {E::Legacy, false, false, true}, kJapanese, E::Legacy},
      {"CP932 on 932, not fitting", {E::Legacy, false, false, false}, kJapanese, E::Utf16Le},
      {"UTF-8 on 932, fitting", {E::Utf8, false, false, true}, kJapanese, E::Utf16Le},
      {"new on 1252, not ASCII", {E::Legacy, true, false, true}, kWestern, E::Utf16Le},
      {"1252 on 1252", {E::Legacy, false, false, true}, kWestern, E::Utf16Le},
      {"UTF-8 on 65001", {E::Utf8, false, false, true}, kUtf8Japanese, E::Utf16Le},
      {"bytes kept, no legacy page", {E::Legacy, false, false, false, true}, kUtf8Only, E::Legacy},
      {"no legacy page, all text", {E::Legacy, false, false, false, false}, kUtf8Only, E::Utf16Le},
  };
  for (const TCase& c : cases)
    EXPECT_STREQ(Name(WritingEncoding(c.facts, c.pages)), Name(c.expected)) << c.name;
}
