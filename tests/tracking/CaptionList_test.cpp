// The rule lists compare Unicode captions: letter case ignored exactly as earlier versions, which
// compared their ANSI captions with CompareStringA, ignored it for every caption the code page
// holds; and two captions that differ in anything else are two rules.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tracking/IEWindowList.h"
#include "ui/Text.h"

namespace {

// A caption as earlier versions held it: in code page 932.
std::string Cp932(const std::string& text) {
  // Two bytes per UTF-16 unit are enough for this code page. Empty text makes the conversion
  // return 0, which gives an empty result.
  const std::wstring wide = Widen(text);
  std::string bytes(wide.size() * 2 + 1, '\0');
  const int length =
      WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return bytes;
}

// CompareStringA reads the bytes in the ANSI code page of the user's locale, so this stands for
// the old comparison where that page is 932.
bool EarlierVersionsMatched(const std::string& a, const std::string& b) {
  const std::string x = Cp932(a), y = Cp932(b);
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.data(), static_cast<int>(x.size()),
                        y.data(), static_cast<int>(y.size())) == CSTR_EQUAL;
}

// Goes through the list's own Add and IndexOf, so whatever the list does to a rule on storing it
// is part of the comparison. With a single rule, a match can only be index 0.
bool Matches(const std::string& rule, const std::string& caption) {
  TIECaptionList list;
  list.Add(rule);
  return list.IndexOf(caption) == 0;
}

// Takes every ordered pair, each caption with itself included, so each one serves both as the
// stored rule and as the caption looked up. The expected answer is computed by the old comparison
// and not written down, so a caption can be added to the list without working out its matches.
TEST(CaptionList, EveryCaptionOfTheCodePageMatchesAsItAlwaysDid) {
  // The captions the other suites use, and letters in their full-width and half-width forms.
  const std::vector<std::string> captions = {"Big sale",
                                             "BIG SALE",
                                             "big sale",
                                             "Weather map",
                                             "weather MAP",
                                             "News",
                                             "Page",
                                             "PAGE",
                                             "Ad",
                                             "* Hot deal",
                                             "Offline ad",
                                             "資料",
                                             "今だけ半額",
                                             "ホーム - サンプル",
                                             "広告",
                                             "一時停止",
                                             "今日のセール",
                                             "明日のセール",
                                             "ｆｕｌｌ",
                                             "ＦＵＬＬ",
                                             "Ｆｕｌｌ",
                                             "full",
                                             "FULL",
                                             "ａ",
                                             "Ａ",
                                             "a",
                                             "A",
                                             "ｶﾀｶﾅ",
                                             "カタカナ",
                                             "ﾃｽﾄ",
                                             "テスト",
                                             "Ωμέγα",
                                             "ωΜ",
                                             "Жук",
                                             "жУК",
                                             "Ⅻ",
                                             "ⅻ",
                                             "①",
                                             "",
                                             " padded ",
                                             "tab\there"};
  for (const std::string& a : captions) {
    for (const std::string& b : captions) {
      // A question mark shows that the conversion met a character the code page lacks. No caption
      // in the list contains one itself, so the test cannot skip a pair by mistake.
      if (Cp932(a).find('?') != std::string::npos || Cp932(b).find('?') != std::string::npos)
        continue;  // not a caption of the code page
      EXPECT_EQ(Matches(a, b), EarlierVersionsMatched(a, b)) << "\"" << a << "\" / \"" << b << "\"";
    }
  }
}

// In code page 932 the two gift and party captions would lose the only character that tells them
// apart. In UTF-16 these emoji share their first unit, D83C, and differ only in the second, DF81
// against DF89, so the comparison must take both units into account.
TEST(CaptionList, CaptionsThatDifferBeyondTheCodePageAreTwoRules) {
  TIECaptionList list;
  list.Add("🎁セール");
  list.Add("🎉セール");
  list.Add("광고");
  EXPECT_EQ(list.IndexOf("🎁セール"), 0);
  EXPECT_EQ(list.IndexOf("🎉セール"), 1);
  EXPECT_EQ(list.IndexOf("광고"), 2);
  EXPECT_EQ(list.IndexOf("?セール"), -1);
  // The balloon ends in DF88, one below the party popper's DF89, and still must not match it.
  EXPECT_EQ(list.IndexOf("🎈セール"), -1);
  // The later rules move down by one, so the party caption goes from index 1 to 0.
  list.Delete(0);
  EXPECT_EQ(list.IndexOf("🎁セール"), -1);
  ASSERT_EQ(list.IndexOf("🎉セール"), 0);
  EXPECT_EQ(list.Strings(0), "🎉セール");
}

}  // namespace
