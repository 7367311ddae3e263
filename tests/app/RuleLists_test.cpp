// The settings file of the rule lists, through the real profile functions.
#include <gtest/gtest.h>
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "app/RuleLists.h"
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/Exceptions.h"
#include "ui/IniFiles.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {
class RuleListsTest : public ::testing::Test {
protected:
  void SetUp() override { DeleteFileW(Widen(path_).c_str()); }
  void TearDown() override { DeleteFileW(Widen(path_).c_str()); }

  void WriteFile(const std::string& text) { WriteFile(path_, text); }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(std::filesystem::path(Widen(path)), std::ios::binary);
    out << text;
  }
  static std::string TIniFileTemporary(const std::string& path) { return path + ".tmp"; }
  std::string ReadFile() {
    std::ifstream in(std::filesystem::path(Widen(path_)), std::ios::binary);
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

namespace {
std::string Encoded(UINT codePage, const std::wstring& wide) {
  std::string text(wide.size() * 4, '\0');
  text.resize(static_cast<size_t>(
      WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
}

std::string Utf16Le(const std::wstring& wide) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : wide) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}
}  // namespace

TEST_F(RuleListsTest, TheFileLiesBesideTheExecutable) {
  const std::string exe = ModulePath();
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

// Hand-written files, each loaded, changed by one rule and saved: the whole file is compared
// with what the program must leave. The rule lists are written where they stand, a line that
// stays what it was keeps its bytes, and nothing else of the file changes.
TEST_F(RuleListsTest, HandWrittenFilesAreLoadedChangedAndSavedToExactBytes) {
  const std::string longValue = [] {
    std::string value;
    for (int i = 0; i < 1500; ++i) value += "予";  // 3,000 bytes, the last one a trail byte
    return value;
  }();
  const auto cp932 = [](const std::string& utf8) { return Encoded(932, Widen(utf8)); };
  struct TCase {
    const char* name;
    std::string file;
    Lines exclude;      // as loaded
    std::string added;  // the one rule added to ExcludeList before the save
    std::string saved;
  };
  const TCase cases[] = {
      {"an ordinary file",
       cp932(
           "[Other]\r\nkeep=1\r\n[ExcludeList]\r\nCaption0=Weather map\r\nCaption1=\" quoted "
           "\"\r\n[IncludeList]\r\nCaption0=天気予報\r\n[Locations]\r\nLeft=2000\r\nTop=2000\r\n"),
       {"Weather map", " quoted "},
       "ソフト表示",
       cp932("[Other]\r\nkeep=1\r\n[ExcludeList]\r\nCaption0=Weather map\r\nCaption1=\" quoted "
             "\"\r\nCaption2=ソフト表示\r\n[IncludeList]\r\nCaption0=天気予報\r\n[Locations]\r\n"
             "Left=2000\r\nTop=2000\r\n")},
      {"a value of 3,000 bytes ending in a double-byte character",
       cp932("[ExcludeList]\r\nCaption0=" + longValue + "\r\n"),
       {longValue},
       "x",
       cp932("[ExcludeList]\r\nCaption0=" + longValue + "\r\nCaption1=x\r\n")},
      {"two sections of the same name, read as one and written back as one",
       "[ExcludeList]\r\nCaption0=first\r\n[IncludeList]\r\nCaption0=kept\r\n"
       "[excludelist]\r\nCaption0=second\r\nCaption1=third\r\n[Tail]\r\nt=1\r\n",
       {"first", "second", "third"},
       "added",
       "[ExcludeList]\r\nCaption0=first\r\nCaption1=second\r\nCaption2=third\r\nCaption3=added\r\n"
       "[IncludeList]\r\nCaption0=kept\r\n[Tail]\r\nt=1\r\n"},
      {"comments and blank lines, inside sections too, stay where they are",
       "[Other]\r\nkeep=1\r\n; my rules\r\n[ExcludeList]\r\n; the first\r\nCaption0=a\r\n\r\n"
       "; shares\r\n[IncludeList]\r\nCaption0=b\r\n; the end\r\n\r\n[Tail]\r\nt=1\r\n",
       {"a"},
       "c",
       "[Other]\r\nkeep=1\r\n; my rules\r\n[ExcludeList]\r\n; the first\r\nCaption0=a\r\n"
       "Caption1=c\r\n\r\n; shares\r\n[IncludeList]\r\nCaption0=b\r\n; the end\r\n\r\n[Tail]\r\n"
       "t=1\r\n"},
      {"line feeds alone, and hand-written keys renumbered in place",
       "[ExcludeList]\nx=a\n  Caption1 = b \n\n[Locations]\nLeft=1\n",
       {"a", "b"},
       "c",
       "[ExcludeList]\nCaption0=a\n  Caption1 = b \nCaption2=c\n\n[Locations]\nLeft=1\n"},
      {"NEC-selected IBM extension bytes",
       "[ExcludeList]\r\nCaption0=\xED\x40\xEE\x40\r\n",
       {Narrow(L"\x7E8A\x72BE")},
       "x",
       "[ExcludeList]\r\nCaption0=\xED\x40\xEE\x40\r\nCaption1=x\r\n"},
      {"a caption with control characters",
       "[ExcludeList]\r\nCaption0=plain\r\n",
       {"plain"},
       "a\r\n[Evil]\r\nCaption9=b\tc\x01\r",
       "[ExcludeList]\r\nCaption0=plain\r\nCaption1=\"a  [Evil]  Caption9=b c  \"\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.file);
    TIEWindowList list;
    ReadRuleLists(list);
    EXPECT_EQ(Entries(list.ExcludeList()), c.exclude);
    list.ExcludeList().Add(c.added);
    WriteRuleLists(list);
    EXPECT_EQ(ReadFile(), c.saved);
    // What was saved reads back as the rules held in memory, and still matches the caption the
    // rule was taken from.
    TIEWindowList again;
    ReadRuleLists(again);
    EXPECT_EQ(Entries(again.ExcludeList()), Entries(list.ExcludeList()));
    EXPECT_EQ(again.ExcludeList().IndexOf(c.added), again.ExcludeList().Count() - 1);
  }
}

TEST_F(RuleListsTest, AFileAsTheProgramWritesItRoundTripsByteForByte) {
  const std::string file =
      "[Other]\r\nkeep=1\r\n"
      "[ExcludeList]\r\nCaption0=Weather map\r\nCaption1=\" leading blank\"\r\n"
      "Caption2=\"'single quoted'\"\r\nCaption3=\"\"\"\r\nCaption4=a=b\r\nCaption5=ソフト表示\r\n"
      "[IncludeList]\r\nCaption0=Share prices\r\nCaption1=\"trailing blank \"\r\n";
  WriteFile(file);
  TIEWindowList list;
  ReadRuleLists(list);
  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(), file);
}

// The reading rule of a section, line by line, as the profile functions give each key.
TEST_F(RuleListsTest, LinesOfAnyShapeAreReadAsTheProfileFunctionsGiveThem) {
  WriteFile(
      "[ExcludeList]\r\n"
      "no equals sign\r\n"
      ";comment=c\r\n"
      "  spaced  =   \"quoted\"   \r\n"
      "dup=1\r\nDUP=2\r\n"
      "=nameless\r\n"
      "late\r\nlate=value after a bare name\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "mixed=\"x'\r\n"
      "lone=\"\r\n"
      "empty=\"\"\r\n"
      "全角=値\r\n"
      "ＡＢ=fullwidth\r\nａｂ=fullwidth again\r\n");
  TIEWindowList list;
  ReadRuleLists(list);
  EXPECT_EQ(Entries(list.ExcludeList()),
            (Lines{"quoted", "1", "x", "\"open", "\"x'", "\"", "値", "fullwidth"}));
}

TEST_F(RuleListsTest, AFailingWriteRaisesTheErrorNamingTheFile) {
  WriteFile("[ExcludeList]\r\nCaption0=old\r\n");
  TIEWindowList list;
  list.ExcludeList().Add("new");
  HANDLE held = CreateFileW(Widen(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    WriteRuleLists(list);
    ADD_FAILURE() << "the write succeeded";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), path_ + " に書き込めません");
  }
  CloseHandle(held);
}

// A file that is there but cannot be read (held open without read sharing) is reported with its
// path and the system's reason, gives no rules, and is not written over.
TEST_F(RuleListsTest, AFileThatCannotBeReadIsReportedAndKeptAsItIs) {
  const std::string file = "[ExcludeList]\r\nCaption0=kept\r\n[Locations]\r\nLeft=5\r\n";
  WriteFile(file);
  HANDLE held =
      CreateFileW(Widen(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TIEWindowList list;
  try {
    ReadRuleLists(list);
    ADD_FAILURE() << "the read succeeded";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path_ + " を読み込めません (", 0), 0u) << e.what();
    EXPECT_EQ(e.Error(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(list.ExcludeList().Count(), 0);
  list.IncludeList().Add("new");
  EXPECT_THROW(WriteRuleLists(list), EIniFileException);
  CloseHandle(held);
  EXPECT_EQ(ReadFile(), file);
}

// A file in each encoding a text editor saves, with characters outside the ANSI code page in a
// section of ours and in one that is not: loaded, one rule added, saved. The rules are the
// captions as written. A file in UTF-16 keeps it; one in UTF-8 (with a mark, which the profile
// functions do not read, or without one, which another machine reads as other text) becomes
// UTF-16LE with its mark at its first save; every character stays.
TEST_F(RuleListsTest, AFileKeepsItsEncodingAndEveryCharacter) {
  const std::wstring text =
      L"[Other]\r\nnote=\U0001F600 \uD55C\uAD6D\uC5B4 Gr\u00FC\u00DFe\r\n"
      L"[ExcludeList]\r\nCaption0=Weather \U0001F600 map\r\nCaption1=\uD55C\uAD6D \u00FC\r\n"
      L"Caption2=\u5929\u6C17\u4E88\u5831\r\n"
      L"[IncludeList]\r\nCaption0=News\r\n";
  const std::wstring saved = text + L"Caption1=\u30BD\u30D5\u30C8\u8868\u793A\r\n";
  struct TCase {
    const char* name;
    std::function<std::string(const std::wstring&)> encode;
  };
  const TCase cases[] = {
      {"UTF-8 with a mark",
       [](const std::wstring& t) { return "\xEF\xBB\xBF" + Encoded(CP_UTF8, t); }},
      {"UTF-8 without a mark", [](const std::wstring& t) { return Encoded(CP_UTF8, t); }},
      {"UTF-16 with a mark", Utf16Le},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.encode(text));
    TIEWindowList list;
    ReadRuleLists(list);
    ASSERT_EQ(list.ExcludeList().Count(), 3);
    EXPECT_EQ(list.ExcludeList().Strings(2), "天気予報");
    EXPECT_EQ(list.ExcludeList().Strings(0), "Weather \U0001F600 map");
    EXPECT_EQ(list.ExcludeList().Strings(1), "한국 ü");
    list.IncludeList().Add("ソフト表示");
    WriteRuleLists(list);
    EXPECT_EQ(ReadFile(), Utf16Le(saved));
  }

  // A file in code page 932 stays byte for byte what it was, also bytes that are no character of
  // the code page (a user-defined character, a byte with no meaning).
  const std::string plain =
      "[Other]\r\nnote=\xF0\x40 \xA0 raw\r\n[ExcludeList]\r\nCaption0=\xF0\x41 mine\r\n"
      "Caption1=" +
      Encoded(932, L"天気予報") + "\r\n[IncludeList]\r\nCaption0=News\r\n";
  WriteFile(plain);
  TIEWindowList list;
  ReadRuleLists(list);
  EXPECT_EQ(Entries(list.ExcludeList()), (Lines{"\uE001 mine", "天気予報"}));
  list.IncludeList().Add("ソフト表示");
  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(), plain + "Caption1=" + Encoded(932, L"ソフト表示") + "\r\n");
}

// Where the folder beside the executable cannot keep the settings, they go to the per-user file,
// whose first rules come from the file beside the executable; later starts read the per-user file.
TEST_F(RuleListsTest, SettingsGoWhereTheyCanBeKept) {
  const std::string appData =
      TempDirectory() + "nimbrel-appdata-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(Widen(appData).c_str(), nullptr);
  SetEnvironmentVariableW(L"APPDATA", Widen(appData).c_str());
  const std::string perUser = appData + "\\Nimbrel\\Nimbrel.ini";
  EXPECT_EQ(PerUserSettingsFileName(), perUser);
  EXPECT_EQ(PortableSettingsFileName(), path_);

  // The real check: a folder that takes files, and a directory in the file's place.
  EXPECT_TRUE(CanKeepSettingsAt()(path_));
  const std::string directory = appData + "\\Nimbrel.ini";
  ASSERT_TRUE(CreateDirectoryW(Widen(directory).c_str(), nullptr));
  EXPECT_FALSE(CanKeepSettingsAt()(directory));
  RemoveDirectoryW(Widen(directory).c_str());
  // A file the user made read-only is not to be written there.
  const std::string readOnly = appData + "\\ReadOnly.ini";
  WriteFile(readOnly, "[ExcludeList]\r\nCaption0=x\r\n");
  ASSERT_TRUE(SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CanKeepSettingsAt()(readOnly));
  SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(Widen(readOnly).c_str());

  const std::string beside =
      "; mine\n[Other]\nkeep=1\n[ExcludeList]\r\nCaption0=from beside\r\n"
      "[Locations]\r\nLeft=5\r\n";
  WriteFile(beside);
  WriteFile(TIniFileTemporary(path_), "[ExcludeList]\r\nCaption0=half");
  const auto check = CanKeepSettingsAt();
  CanKeepSettingsAt() = [&](const std::string& p) { return p != path_; };
  ChooseSettingsFile();
  EXPECT_EQ(SettingsFileName(), perUser);
  EXPECT_EQ(GetFileAttributesW(Widen((path_ + ".tmp")).c_str()), INVALID_FILE_ATTRIBUTES)
      << "a leftover temporary file is removed at start";
  // The per-user file starts as the whole file beside the executable, before anything is written
  // to it: a first write of another section (the window's bounds at the end of a run in which no
  // rule changed) keeps the rules.
  std::ifstream copied(perUser, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), beside);
  copied.close();
  TIniFile(SettingsFileName()).WriteString("Locations", "Left", "7");
  {
    TIEWindowList list;
    ReadRuleLists(list);
    EXPECT_EQ(Entries(list.ExcludeList()), Lines{"from beside"});
    list.ExcludeList().Add("added");
    WriteRuleLists(list);
  }
  WriteFile("[ExcludeList]\r\nCaption0=changed beside\r\n");
  {
    TIEWindowList list;
    ReadRuleLists(list);
    EXPECT_EQ(Entries(list.ExcludeList()), (Lines{"from beside", "added"}));
  }
  EXPECT_EQ(TIniFile(perUser).ReadString("Other", "keep", ""), "1");

  // Where the copy cannot be made (the file beside cannot be read), the run keeps to the file
  // beside the executable rather than start a per-user file without its rules.
  DeleteFileW(Widen(perUser).c_str());
  {
    // Held open without read sharing (Wine does not make a process's own byte-range lock bar its
    // other handles).
    HANDLE held =
        CreateFileW(Widen(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ChooseSettingsFile();
    EXPECT_EQ(SettingsFileName(), path_);
    EXPECT_EQ(GetFileAttributesW(Widen(perUser).c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(held);
  }
  CanKeepSettingsAt() = check;
  ChooseSettingsFile();
  EXPECT_EQ(SettingsFileName(), path_);
  DeleteFileW(Widen(perUser).c_str());
  RemoveDirectoryW(Widen((appData + "\\Nimbrel")).c_str());
  RemoveDirectoryW(Widen(appData).c_str());
}

// Patterns go in sections of their own, keys Pattern0, Pattern1, ... in order; an earlier
// version's save, which erases and rewrites only its two lists through the profile functions,
// leaves them, and the next start reads them back.
TEST_F(RuleListsTest, PatternsHaveSectionsOfTheirOwnThatAnEarlierVersionsSaveKeeps) {
  TIEWindowList written;
  written.ExcludeList().Add("Weather map");
  written.ExcludePatterns().Add("*天気*");
  written.ExcludePatterns().Add(" Map ?");
  written.IncludePatterns().Add("カジノ*");
  WriteRuleLists(written);
  // A new file on this Japanese system is in its ANSI code page.
  const auto ansi = [](const std::string& text) {
    const std::wstring wide = Widen(text);
    std::string bytes(wide.size() * 2, '\0');
    bytes.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, nullptr)));
    return bytes;
  };
  EXPECT_EQ(ReadFile(), ansi("[ExcludeList]\r\nCaption0=Weather map\r\n"
                             "[ExcludePatterns]\r\nPattern0=*天気*\r\nPattern1=\" Map ?\"\r\n"
                             "[IncludePatterns]\r\nPattern0=カジノ*\r\n"));

  const std::wstring file = Widen(path_);
  for (const wchar_t* section : {L"ExcludeList", L"IncludeList"})
    ASSERT_TRUE(WritePrivateProfileStringW(section, nullptr, nullptr, file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"ExcludeList", L"Caption0", L"Old rule", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"IncludeList", L"Caption0", L"Old ad", file.c_str()));

  TIEWindowList read;
  ReadRuleLists(read);
  EXPECT_EQ(Entries(read.ExcludeList()), (Lines{"Old rule"}));
  EXPECT_EQ(Entries(read.IncludeList()), (Lines{"Old ad"}));
  EXPECT_EQ(Entries(read.ExcludePatterns()), (Lines{"*天気*", " Map ?"}));
  EXPECT_EQ(Entries(read.IncludePatterns()), (Lines{"カジノ*"}));
}

// Today's other browsers: the option is stored only while it is off, and taken off the file
// (the rest of its section kept) when it is on again; the programs are read, never written.
TEST_F(RuleListsTest, TheOtherBrowsersOptionIsStoredOnlyWhileOffAndTheProgramsNeverWritten) {
  WriteFile(
      "[Options]\r\nOther=1\r\n[Browsers]\r\nProgram0=edgebeta.exe\r\nProgram1=\r\n"
      "Program2=chromium.exe\r\n");
  ReadBrowserSettings();
  EXPECT_TRUE(OtherBrowsers().Enabled()) << "a file without the key means on";
  EXPECT_EQ(OtherBrowsers().Programs(), (Lines{"edgebeta.exe", "chromium.exe"}));
  TIEWindowList list;
  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(),
            "[Options]\r\nOther=1\r\n[Browsers]\r\nProgram0=edgebeta.exe\r\n"
            "Program1=\r\nProgram2=chromium.exe\r\n")
      << "nothing of theirs written while on";

  OtherBrowsers().SetEnabled(false);
  WriteRuleLists(list);
  EXPECT_EQ(ProfileString(path_, "Options", "OtherBrowsers", "<none>"), "0");
  EXPECT_EQ(ProfileSection(path_, "Browsers"),
            (Lines{"Program0=edgebeta.exe", "Program1=", "Program2=chromium.exe"}));
  OtherBrowsers().SetEnabled(true);
  ReadBrowserSettings();
  EXPECT_FALSE(OtherBrowsers().Enabled());

  OtherBrowsers().SetEnabled(true);
  WriteRuleLists(list);
  EXPECT_EQ(ProfileSection(path_, "Options"), Lines{"Other=1"});
  WriteFile("[Options]\r\nOtherBrowsers=0\r\n");
  WriteRuleLists(list);
  EXPECT_EQ(ReadFile(), "") << "a section left empty goes";
  OtherBrowsers().SetPrograms({});
  ReadBrowserSettings();
  EXPECT_TRUE(OtherBrowsers().Enabled());
  EXPECT_EQ(OtherBrowsers().Programs(), TOtherBrowsers::DefaultPrograms());
}
