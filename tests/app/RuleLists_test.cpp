// The settings file of the rule lists, through the real profile functions.
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "app/RuleLists.h"
#include "tracking/IEWindow.h"
#include "ui/Exceptions.h"

namespace {
class RuleListsTest : public ::testing::Test {
protected:
  void SetUp() override { DeleteFileA(path_.c_str()); }
  void TearDown() override { DeleteFileA(path_.c_str()); }

  void WriteFile(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }
  std::string ReadFile() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::vector<std::string> Entries(const TIECaptionList& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Strings(i));
    return entries;
  }

  const std::string path_ = SettingsFileName();
};

using Lines = std::vector<std::string>;
}  // namespace

TEST_F(RuleListsTest, TheFileLiesBesideTheExecutable) {
  char module[MAX_PATH];
  const std::string exe(module, GetModuleFileNameA(nullptr, module, MAX_PATH));
  EXPECT_EQ(path_, exe.substr(0, exe.rfind('\\') + 1) + "Nimbrel.ini");
}

TEST_F(RuleListsTest, NoFileGivesEmptyLists) {
  TIEWindowList list;
  ReadRuleLists(list);
  EXPECT_EQ(list.ExcludeList().Count(), 0);
  EXPECT_EQ(list.IncludeList().Count(), 0);
}

TEST_F(RuleListsTest, AnyKeysAreReadInOrderAndRewrittenAsNumberedCaptions) {
  WriteFile(
      "[Other]\r\nkeep=1\r\n"
      "[ExcludeList]\r\na=x\r\nb=y\r\nempty=\r\nA=repeated\r\nc=z\r\n"
      "[IncludeList]\r\nCaption0=Share prices\r\nCaption1=Sports results\r\n");
  TIEWindowList list;
  ReadRuleLists(list);
  // An empty value gives no entry; a key met again (in any letter case) gives none either.
  EXPECT_EQ(Entries(list.ExcludeList()), (Lines{"x", "y", "z"}));
  EXPECT_EQ(Entries(list.IncludeList()), (Lines{"Share prices", "Sports results"}));

  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(),
            "[Other]\r\nkeep=1\r\n"
            "[ExcludeList]\r\nCaption0=x\r\nCaption1=y\r\nCaption2=z\r\n"
            "[IncludeList]\r\nCaption0=Share prices\r\nCaption1=Sports results\r\n");
}

TEST_F(RuleListsTest, AnEmptyListLeavesNoSection) {
  WriteFile("[ExcludeList]\r\nCaption0=old\r\n[IncludeList]\r\nCaption0=kept\r\n");
  TIEWindowList list;
  list.IncludeList().Add("kept");
  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(), "[IncludeList]\r\nCaption0=kept\r\n");
}

TEST_F(RuleListsTest, CaptionsComeBackExactlyAsTheyWereWritten) {
  const Lines captions = {
      "Weather map", " leading blank", "trailing blank ", "\"double quoted\"", "'single quoted'",
      "\"",          "'half quoted",   "天気予報",        "ソフト表示",        "a=b"};
  TIEWindowList written;
  for (const auto& caption : captions) written.ExcludeList().Add(caption);
  WriteRuleLists(written);
  TIEWindowList read;
  ReadRuleLists(read);
  EXPECT_EQ(Entries(read.ExcludeList()), captions);
}

TEST_F(RuleListsTest, ASectionLargerThanTheFirstKeyBufferIsReadWhole) {
  TIEWindowList written;
  for (int i = 0; i < 2000; ++i) written.IncludeList().Add("Window " + std::to_string(i));
  WriteRuleLists(written);
  TIEWindowList read;
  ReadRuleLists(read);
  ASSERT_EQ(read.IncludeList().Count(), 2000);
  EXPECT_EQ(read.IncludeList().Strings(1457), "Window 1457");
  EXPECT_EQ(read.IncludeList().Strings(1999), "Window 1999");
}

TEST_F(RuleListsTest, AFailingWriteRaisesTheErrorNamingTheFile) {
  WriteFile("[ExcludeList]\r\nCaption0=old\r\n");
  TIEWindowList list;
  list.ExcludeList().Add("new");
  HANDLE held =
      CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    WriteRuleLists(list);
    ADD_FAILURE() << "the write succeeded";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), path_ + " に書き込めません");
  }
  CloseHandle(held);
}
