#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "ui/Exceptions.h"
#include "ui/IniFiles.h"
#include "ui/StringList.h"
#include "ui/Text.h"

namespace {

const char kMark[] = "\xEF\xBB\xBF";

std::vector<std::string> Keys(const TStringList& list) {
  std::vector<std::string> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Strings(i));
  return keys;
}

std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

std::string TempDirectory() {
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  return Narrow(directory);
}

void WriteText(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

std::string ReadText(const std::string& path) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(no file)";
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void DeletePath(const std::string& path) { DeleteFileW(Widen(path).c_str()); }

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// UTF-8 text in CP932, the ANSI code page of the test prefix. Every character must be there.
std::string Cp932(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  std::string bytes(wide.size() * 2, '\0');
  BOOL usedDefault = FALSE;
  bytes.resize(static_cast<size_t>(
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          bytes.data(), static_cast<int>(bytes.size()), nullptr, &usedDefault)));
  EXPECT_FALSE(usedDefault) << utf8;
  return bytes;
}

// Text in UTF-16 with its mark; the text is given as UTF-16, so that it can hold what UTF-8
// cannot (an unpaired surrogate).
std::string Utf16(const std::wstring& text, bool bigEndian) {
  std::string bytes;
  for (wchar_t unit : L"\xFEFF" + text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>((unit >> 8) & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string ProfileString(const std::string& section, const std::string& key,
                          const std::string& defaultValue, const std::string& path) {
  std::vector<wchar_t> value(65536);
  GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), Widen(defaultValue).c_str(),
                           value.data(), static_cast<DWORD>(value.size()), Widen(path).c_str());
  return Narrow(value.data());
}

class IniFileTest : public ::testing::Test {
protected:
  IniFileTest() {
    path = TempDirectory() + "nimbrel-inifile-" + std::to_string(GetCurrentProcessId()) + ".ini";
    DeletePath(path);
  }
  ~IniFileTest() override { DeletePath(path); }
  std::string path;
};

class RegistryIniFileTest : public ::testing::Test {
protected:
  RegistryIniFileTest()
      : testKey("Software\\NimbrelTest-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount())),
        productKey(testKey + "\\Provider\\Product") {}
  ~RegistryIniFileTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(testKey).c_str()); }

  HKEY OpenProduct(const std::string& sub = "") {
    HKEY key = nullptr;
    const std::string path = sub.empty() ? productKey : productKey + "\\" + sub;
    return RegOpenKeyExW(HKEY_CURRENT_USER, Widen(path).c_str(), 0, KEY_ALL_ACCESS, &key) ==
                   ERROR_SUCCESS
               ? key
               : nullptr;
  }
  void SetRaw(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(productKey + "\\Locations").c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, Widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }

  std::string testKey, productKey;
};

}  // namespace

TEST(CustomIniFile, IntegersAreParsedLeniently) {
  struct TCase {
    const char* text;
    bool ok;
    int value;
  };
  const TCase cases[] = {
      {"12", true, 12},
      {"+12", true, 12},
      {"  -7", true, -7},
      {"$1F", true, 31},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$FFFFFFFF", true, -1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"99999999999999999999", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"12a", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"- 5", false, 0},
      {"1 2", false, 0},
      {" ", false, 0},
      {"1.5", false, 0},
  };
  for (const TCase& c : cases) {
    int value = 555;
    EXPECT_EQ(TCustomIniFile::TryParseInteger(c.text, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.ok ? c.value : 555) << '"' << c.text << '"';
  }
}

TEST_F(IniFileTest, ValuesRoundTripAndMissingOnesReadAsTheDefault) {
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Locations", "Left", "none"), "none");
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 195), 195);

  ini.WriteInteger("Locations", "Left", -12);
  ini.WriteBool("Locations", "Maximized", true);
  ini.WriteString("ExcludeList", "Caption0", "天気予報");
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 0), -12);
  EXPECT_TRUE(ini.ReadBool("Locations", "Maximized", false));
  EXPECT_EQ(ini.ReadString("excludelist", "caption0", ""), "天気予報");
  EXPECT_EQ(ProfileString("Locations", "Maximized", "", path), "1");
  EXPECT_EQ(ProfileString("ExcludeList", "Caption0", "", path), "天気予報");

  for (const char* text : {"abc", "0x1F", ""}) {
    WritePrivateProfileStringW(L"Locations", L"Top", Widen(text).c_str(), Widen(path).c_str());
    EXPECT_EQ(ini.ReadInteger("Locations", "Top", 110), std::string(text) == "0x1F" ? 31 : 110)
        << text;
  }

  // A value is read whole, however long.
  for (const std::string& value : {std::string(3000, 'v'), std::string(2047, 'v') + "予",
                                   Repeated("予", 1500), "v" + Repeated("予", 20000)}) {
    ini.WriteString("Locations", "Long", value);
    EXPECT_EQ(ini.ReadString("Locations", "Long", ""), value) << value.size();
  }
}

TEST_F(IniFileTest, EraseSectionRemovesOnlyThatSectionEveryTimeItOccurs) {
  WriteText(path,
            "[ExcludeList]\r\nCaption0=x\r\n[IncludeList]\r\nCaption0=y\r\n"
            "[excludelist]\r\nCaption0=again\r\n[EXCLUDELIST]\r\nk=v\r\n");
  TIniFile ini(path);
  ini.EraseSection("ExcludeList");
  EXPECT_EQ(ReadText(path), "[IncludeList]\r\nCaption0=y\r\n");
  ini.EraseSection("NoSuchSection");
  EXPECT_EQ(ReadText(path), "[IncludeList]\r\nCaption0=y\r\n");
}

TEST_F(IniFileTest, ASectionIsReadAndWrittenWholeInOneCall) {
  std::string big;
  for (int i = 0; i < 3000; ++i)
    big += "Caption" + std::to_string(i) + "=窓 " + std::to_string(i) + "\r\n";
  WriteText(path, Cp932("[List]\r\n"
                        "  spaced  =   \"quoted\"   \r\n"
                        "single='x'\r\n"
                        "half=\"open\r\n"
                        "bare name\r\n"
                        "empty=\r\n"
                        "long=" +
                        Repeated("予", 1500) +
                        "\r\n"
                        "[list]\r\nsecond=read too\r\n"
                        "[Big]\r\n" +
                        big));
  TIniFile ini(path);
  TStringList lines;
  lines.Add("stale");
  ini.ReadSectionValues("List", lines);
  EXPECT_EQ(Keys(lines), (std::vector<std::string>{
                             "spaced=quoted", "single=x", "half=\"open", "bare name",
                             "empty=", "long=" + Repeated("予", 1500), "second=read too"}));
  ini.ReadSectionValues("Big", lines);
  ASSERT_EQ(lines.Count(), 3000);
  EXPECT_EQ(lines.Strings(2999), "Caption2999=窓 2999");
  ini.ReadSectionValues("Missing", lines);
  EXPECT_EQ(lines.Count(), 0);

  // An erase takes the section's every copy; a write of a missing section adds it at the end.
  TStringList written;
  for (const char* line : {"Caption0=a b", "Caption1=\" quoted \"", "Caption2=", "Caption3=x=y"})
    written.Add(line);
  ini.EraseSection("List");
  ini.EraseSection("Big");
  ini.WriteString("Other", "k", "1");
  ini.WriteSectionValues("List", written);
  ini.WriteSectionValues("Nothing", TStringList());
  EXPECT_EQ(ReadText(path),
            "[Other]\r\nk=1\r\n[List]\r\nCaption0=a b\r\nCaption1=\" quoted \"\r\n"
            "Caption2=\r\nCaption3=x=y\r\n");
}

TEST_F(IniFileTest, ReadSectionListsEveryKeyInFileOrderHoweverMany) {
  std::string text = "[Other]\r\nz=1\r\n[List]\r\n";
  for (int i = 0; i < 2500; ++i)
    text += "Caption" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  WriteText(path, text + "b=y\r\na=x\r\n");
  TIniFile ini(path);
  TStringList keys;
  keys.Add("stale");
  ini.ReadSection("List", keys);
  ASSERT_EQ(keys.Count(), 2502);
  EXPECT_EQ(keys.Strings(0), "Caption0");
  EXPECT_EQ(keys.Strings(2499), "Caption2499");
  EXPECT_EQ(keys.Strings(2500), "b");
  EXPECT_EQ(keys.Strings(2501), "a");
  ini.ReadSection("Missing", keys);
  EXPECT_EQ(keys.Count(), 0);
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaisesTheWriteError) {
  TIniFile ini(path);
  ini.WriteString("Locations", "Left", "195");
  // Held open without write sharing, every write fails while reads still work.
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string expected = path + " に書き込めません";
  EXPECT_EQ(ErrorText([&] { ini.WriteString("Locations", "Left", "1"); }), expected);
  EXPECT_EQ(ErrorText([&] { ini.WriteInteger("Locations", "Top", 1); }), expected);
  EXPECT_EQ(ErrorText([&] { ini.EraseSection("Locations"); }), expected);
  EXPECT_THROW(ini.WriteBool("Locations", "Maximized", true), EIniFileException);
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 0), 195);
  CloseHandle(held);
}

// Only a missing file is an empty one. A file that is there but cannot be read (here held open
// without read sharing) reads as the defaults and is never written over, in an update or not,
// until a later read sees it whole.
TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string bytes = "[Other]\r\nkeep=1\r\n[Locations]\r\nLeft=5\r\n";
  WriteText(path, bytes);
  TIniFile ini(path);
  HANDLE held =
      CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 1), 1);
  EXPECT_EQ(ini.ReadError(), static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
  const std::string expected = path + " を読み込めません (";
  const std::string single = ErrorText([&] { ini.WriteString("Locations", "Top", "2"); });
  EXPECT_EQ(single.substr(0, expected.size()), expected) << single;
  EXPECT_GT(single.size(), expected.size() + 1) << "the system's message is missing";
  const std::string updated = ErrorText([&] {
    ini.BeginUpdate();
    ini.EraseSection("Locations");
    ini.WriteString("Locations", "Left", "9");
    ini.EndUpdate();
  });
  EXPECT_EQ(updated, single);
  CloseHandle(held);
  EXPECT_EQ(ReadText(path), bytes);

  ini.WriteString("Locations", "Top", "2");
  EXPECT_EQ(ini.ReadError(), 0u);
  EXPECT_EQ(ReadText(path), bytes + "Top=2\r\n");
}

// Another program's hold that ends within the retry time delays a write and does not fail it; the
// wait handles no message.
TEST_F(IniFileTest, AWriteWaitsOutAHoldThatEndsSoon) {
  WriteText(path, "[Other]\r\nkeep=1\r\n");
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  std::thread release([held] {
    Sleep(400);
    CloseHandle(held);
  });
  const DWORD start = GetTickCount();
  TIniFile ini(path);
  EXPECT_EQ(ErrorText([&] { ini.WriteString("Locations", "Left", "1"); }), "(no error)");
  const DWORD took = GetTickCount() - start;
  release.join();
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, TIniFile::kRetryMs);
  EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=1\r\n[Locations]\r\nLeft=1\r\n");
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE)) << "a message was handled";
}

// How each failure of the replacement is met, as Windows can give them (Wine refuses a
// replacement over a held file with a sharing violation only): the refusals of another program's
// hold are tried again until they pass, any other failure is reported at once; the old file stays.
TEST_F(IniFileTest, RefusalsOfTheReplacementAreTriedAgainAndOtherFailuresAreNot) {
  struct TCase {
    DWORD error;
    int failures;  // before the call goes through
    bool written;
    int calls;
  };
  const TCase cases[] = {
      {ERROR_SHARING_VIOLATION, 3, true, 4}, {ERROR_LOCK_VIOLATION, 3, true, 4},
      {ERROR_ACCESS_DENIED, 3, true, 4},     {ERROR_UNABLE_TO_REMOVE_REPLACED, 3, true, 4},
      {ERROR_DISK_FULL, 3, false, 1},        {ERROR_ACCESS_DENIED, 1000, false, -1},
  };
  TFileOperations& operations = FileOperations();
  const auto replace = operations.Replace;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " x" + std::to_string(c.failures));
    WriteText(path, "[Other]\r\nkeep=1\r\n");
    int calls = 0;
    operations.Replace = [&](const wchar_t* replaced, const wchar_t* replacement,
                             const wchar_t* backup, DWORD flags) {
      if (++calls <= c.failures) {
        SetLastError(c.error);
        return FALSE;
      }
      return replace(replaced, replacement, backup, flags);
    };
    TIniFile ini(path);
    ini.SetRetryTime(c.failures > 100 ? 300 : TIniFile::kRetryMs);
    const std::string error = ErrorText([&] { ini.WriteString("Other", "keep", "2"); });
    EXPECT_EQ(error, c.written ? "(no error)" : path + " に書き込めません");
    if (c.calls > 0) {
      EXPECT_EQ(calls, c.calls);
    }
    EXPECT_EQ(ReadText(path), c.written ? "[Other]\r\nkeep=2\r\n" : "[Other]\r\nkeep=1\r\n");
    EXPECT_FALSE(Exists(TDurableFile::TemporaryFileName(path)));
  }
  operations.Replace = replace;
}

// A read that fails part way (a lock over the file, as Windows honours it and Wine does not) or
// that gives fewer bytes than the file has: the file is one that cannot be read.
TEST_F(IniFileTest, AReadThatFailsOrStopsEarlyIsNoEmptyFile) {
  const std::string bytes = "[Other]\r\nkeep=1\r\n";
  TFileOperations& operations = FileOperations();
  const auto read = operations.Read;
  struct TCase {
    const char* name;
    std::function<BOOL(HANDLE, void*, DWORD, DWORD*)> read;
    DWORD error;
  };
  const TCase cases[] = {
      {"a lock violation",
       [](HANDLE, void*, DWORD, DWORD*) {
         SetLastError(ERROR_LOCK_VIOLATION);
         return FALSE;
       },
       ERROR_LOCK_VIOLATION},
      {"an early end",
       [&](HANDLE file, void* buffer, DWORD size, DWORD* done) {
         const BOOL ok = read(file, buffer, std::min<DWORD>(size, 5), done);
         if (ok && *done == 5) SetFilePointer(file, 0, nullptr, FILE_END);
         return ok;
       },
       ERROR_HANDLE_EOF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(path, bytes);
    operations.Read = c.read;
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Other", "keep", "default"), "default");
    EXPECT_EQ(ini.ReadError(), c.error);
    EXPECT_THROW(ini.WriteString("Other", "added", "1"), EIniFileException);
    operations.Read = read;
    EXPECT_EQ(ReadText(path), bytes);
  }
}

// The replacement keeps what the file is: an existing file is replaced through ReplaceFileW, which
// keeps its attributes (and, on Windows, its security and streams, which Wine does not keep), a
// missing one is made by a move.
TEST_F(IniFileTest, TheReplacementKeepsWhatTheFileIs) {
  TFileOperations& operations = FileOperations();
  const auto replace = operations.Replace;
  const auto move = operations.Move;
  std::vector<std::string> calls;
  operations.Replace = [&](const wchar_t* replaced, const wchar_t* replacement,
                           const wchar_t* backup, DWORD flags) {
    calls.push_back("replace " + Narrow(replaced));
    return replace(replaced, replacement, backup, flags);
  };
  operations.Move = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
    calls.push_back("move " + Narrow(to));
    return move(from, to, flags);
  };
  TIniFile ini(path);
  ini.WriteString("Other", "keep", "1");
  SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Wine keeps the attribute only where the file system can hold it.
  const bool hidden = GetFileAttributesW(Widen(path).c_str()) & FILE_ATTRIBUTE_HIDDEN;
  ini.WriteString("Other", "keep", "2");
  operations.Replace = replace;
  operations.Move = move;
  EXPECT_EQ(calls, (std::vector<std::string>{"move " + path, "replace " + path}));
  // Wine's ReplaceFileW keeps no attribute; Windows' keeps them all.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (hidden && !wine) {
    EXPECT_TRUE(GetFileAttributesW(Widen(path).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  }
  EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=2\r\n");
  SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A symbolic link is followed: its target is replaced, the temporary file written beside the
// target, and the link stays a link. Where no link can be made (under Wine, or a Windows account
// without the right), the system's answer to where the file really is stands in for one: the
// name is then a plain file that must stay as it is.
TEST_F(IniFileTest, ALinkIsFollowedAndItsTargetReplaced) {
  const std::string folder =
      TempDirectory() + "nimbrel-target-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
  const std::string target = folder + "\\Real.ini";
  WriteText(target, "[Other]\r\nkeep=1\r\n");
  // Wine 8's CreateSymbolicLinkW reports success and makes nothing.
  CreateSymbolicLinkW(Widen(path).c_str(), Widen(target).c_str(), 0);
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  const bool linked =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  TFileOperations& operations = FileOperations();
  const auto finalName = operations.FinalName;
  if (!linked) {
    WriteText(path, "[Other]\r\nkeep=link\r\n");
    operations.FinalName = [&](HANDLE, wchar_t* name, DWORD size) {
      const std::wstring real = L"\\\\?\\" + Widen(target);
      if (size <= real.size()) return static_cast<DWORD>(real.size() + 1);
      lstrcpyW(name, real.c_str());
      return static_cast<DWORD>(real.size());
    };
  }
  EXPECT_EQ(TDurableFile::RealFileName(path), target);
  TIniFile(path).WriteString("Other", "keep", "3");
  operations.FinalName = finalName;
  EXPECT_EQ(ReadText(target), "[Other]\r\nkeep=3\r\n");
  if (linked)
    EXPECT_TRUE(GetFileAttributesW(Widen(path).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
        << "the link is gone";
  else
    EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=link\r\n");
  EXPECT_FALSE(Exists(TDurableFile::TemporaryFileName(target)));
  EXPECT_FALSE(Exists(TDurableFile::TemporaryFileName(path)));
  DeletePath(path);
  DeletePath(target);
  RemoveDirectoryW(Widen(folder).c_str());
}

// A comment above a section's header belongs to that section: a key added to the section before
// it goes above the comment, a rewrite of either section keeps it where it is.
TEST_F(IniFileTest, ACommentAboveAHeaderBelongsToThatSection) {
  WriteText(path, "[A]\r\na=1\r\n\r\n; about B\r\n[B]\r\nb=1\r\n");
  TIniFile ini(path);
  ini.WriteString("A", "a2", "2");
  EXPECT_EQ(ReadText(path), "[A]\r\na=1\r\na2=2\r\n\r\n; about B\r\n[B]\r\nb=1\r\n");
  TStringList lines;
  lines.Add("a=3");
  ini.WriteSectionValues("A", lines);
  EXPECT_EQ(ReadText(path), "[A]\r\na=3\r\n\r\n; about B\r\n[B]\r\nb=1\r\n");
  ini.BeginUpdate();
  ini.EraseSection("B");
  EXPECT_EQ(ini.ReadString("B", "b", "gone"), "gone");
  ini.WriteString("B", "b", "2");
  ini.EndUpdate();
  EXPECT_EQ(ReadText(path), "[A]\r\na=3\r\n\r\n; about B\r\n[B]\r\nb=2\r\n");
}

// A temporary file left beside a missing file (the writer was ended between the removal of the
// old file and the move of the new one, as on FAT) is the file as it was to become, when it is
// complete; any other is removed.
TEST_F(IniFileTest, ACompleteTemporaryFileTakesTheMissingFilesPlace) {
  const std::string temporary = TDurableFile::TemporaryFileName(path);
  struct TCase {
    const char* name;
    const char* file;  // null: missing
    std::string left;
    const char* after;  // null: missing
  };
  const TCase cases[] = {
      {"complete, file missing", nullptr, "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n"},
      {"complete UTF-16, file missing", nullptr, Utf16(L"[A]\r\nk=\x5024\r\n", false), nullptr},
      {"complete, file there", "[A]\r\nk=0\r\n", "[A]\r\nk=1\r\n", "[A]\r\nk=0\r\n"},
      {"cut off, file missing", nullptr, "[A]\r\nk=", nullptr},
      {"empty, file missing", nullptr, "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePath(path);
    if (c.file) WriteText(path, c.file);
    WriteText(temporary, c.left);
    TDurableFile::RecoverTemporaryFile(path);
    EXPECT_FALSE(Exists(temporary));
    const bool utf16 = std::string(c.name).find("UTF-16") != std::string::npos;
    if (utf16)
      EXPECT_EQ(ReadText(path), c.left);
    else
      EXPECT_EQ(ReadText(path), c.after ? c.after : "(no file)");
  }
}

TEST_F(IniFileTest, APathThatCannotBeAFileRaisesTheWriteErrorWithTheFullPath) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string folder = TempDirectory() + "nimbrel-dir-" + pid + ".ini";
  ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
  const std::string missing = TempDirectory() + "nimbrel-missing-" + pid + "-Zoë\\Nimbrel.ini";
  TStringList lines;
  lines.Add("Caption0=x");
  for (const std::string& name : {folder, missing}) {
    TIniFile ini(name);
    const std::string expected = name + " に書き込めません";
    EXPECT_EQ(ErrorText([&] { ini.WriteString("Locations", "Left", "1"); }), expected);
    EXPECT_EQ(ErrorText([&] { ini.EraseSection("ExcludeList"); }), expected);
    EXPECT_EQ(ErrorText([&] { ini.WriteSectionValues("ExcludeList", lines); }), expected);
    EXPECT_EQ(ini.ReadString("Locations", "Left", "default"), "default");
    TStringList read;
    ini.ReadSectionValues("ExcludeList", read);
    EXPECT_EQ(read.Count(), 0);
  }
  RemoveDirectoryW(Widen(folder).c_str());
}

// A folder whose name the ANSI code page cannot spell: the file in it is read and written there
// (the profile functions find it in the same place), and the temporary file goes too.
TEST_F(IniFileTest, AFileInAFolderNamedZoeIsReadAndWritten) {
  const std::string folder = TempDirectory() + "Zoë-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
  const std::string file = folder + "\\Nimbrel.ini";
  {
    TIniFile ini(file);
    ini.WriteString("ExcludeList", "Caption0", "Zoë");
    ini.WriteInteger("Locations", "Left", 195);
  }
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("ExcludeList", "Caption0", ""), "Zoë");
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 0), 195);
  EXPECT_EQ(ProfileString("Locations", "Left", "", file), "195");
  EXPECT_EQ(ReadText(file),
            Utf16(L"[ExcludeList]\r\nCaption0=Zo\u00EB\r\n[Locations]\r\nLeft=195\r\n", false));
  EXPECT_FALSE(Exists(TDurableFile::TemporaryFileName(file)));
  DeletePath(file);
  EXPECT_TRUE(RemoveDirectoryW(Widen(folder).c_str())) << "nothing else was left in the folder";
}

TEST_F(RegistryIniFileTest, OpeningCreatesTheKeyAndValuesRoundTripWithTheirTypes) {
  TRegistryIniFile store("\\" + productKey);
  ASSERT_NE(store.RootKey(), nullptr);
  HKEY product = OpenProduct();
  ASSERT_NE(product, nullptr);
  RegCloseKey(product);

  EXPECT_EQ(store.ReadInteger("Locations", "Left", 195), 195);
  EXPECT_EQ(store.ReadString("Locations", "CurrentDir", "C:\\"), "C:\\");

  const std::string directory = "C:\\作業\\Zoë 🎁";
  store.WriteInteger("Locations", "Left", -3);
  store.WriteString("Locations", "CurrentDir", directory);
  store.WriteBool("Locations", "Maximized", true);
  store.WriteString("Locations", "Größe 🎉", "groß");
  EXPECT_EQ(store.ReadInteger("Locations", "Left", 0), -3);
  EXPECT_EQ(store.ReadString("Locations", "CurrentDir", ""), directory);
  EXPECT_TRUE(store.ReadBool("Locations", "Maximized", false));
  EXPECT_EQ(store.ReadString("Locations", "größe 🎉", ""), "groß");
  EXPECT_EQ(store.ReadInteger("Locations", "Missing", 7), 7);

  HKEY section = OpenProduct("Locations");
  ASSERT_NE(section, nullptr);
  DWORD type = 0, value = 0, size = sizeof(value);
  RegQueryValueExW(section, L"Left", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(static_cast<int>(value), -3);
  wchar_t text[64] = {};
  size = sizeof(text);
  RegQueryValueExW(section, L"CurrentDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(text), L"C:\\\u4F5C\u696D\\Zo\u00EB \U0001F381");
  EXPECT_EQ(size, (Widen(directory).size() + 1) * sizeof(wchar_t));
  size = sizeof(text);
  RegQueryValueExW(section, L"Maximized", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(text), L"1");

  // An integer written over a text value stays text.
  store.WriteInteger("Locations", "Maximized", 0);
  size = sizeof(text);
  RegQueryValueExW(section, L"Maximized", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(text), L"0");
  RegCloseKey(section);

  TStringList keys;
  store.ReadSection("Locations", keys);
  std::vector<std::string> names = Keys(keys);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CurrentDir", "Größe 🎉", "Left", "Maximized"}));

  // A section whose name the ANSI code page cannot spell is a subkey of that name.
  store.WriteString("Zoë", "k", "v");
  HKEY zoe = OpenProduct("Zoë");
  EXPECT_NE(zoe, nullptr);
  if (zoe) RegCloseKey(zoe);
  store.EraseSection("Zoë");
  EXPECT_EQ(OpenProduct("Zoë"), nullptr);
}

TEST_F(RegistryIniFileTest, ReadsAcceptOnlyTheirValueTypes) {
  TRegistryIniFile store("\\" + productKey);
  const wchar_t hexText[] = L"0x1F";
  const wchar_t badText[] = L"abc";
  const wchar_t expand[] = L"%TEMP%\\x";
  const wchar_t unterminated[] = {L'x', L'\u00EB', L'y'};
  const BYTE binary[] = {1, 2, 3, 4};
  const DWORD number = 42;
  SetRaw("HexText", REG_SZ, hexText, sizeof(hexText));
  SetRaw("BadText", REG_SZ, badText, sizeof(badText));
  SetRaw("Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  SetRaw("Unterminated", REG_SZ, unterminated, sizeof(unterminated));
  SetRaw("Binary", REG_BINARY, binary, sizeof(binary));
  SetRaw("Number", REG_DWORD, &number, sizeof(number));

  EXPECT_EQ(store.ReadInteger("Locations", "HexText", 0), 31);
  EXPECT_EQ(store.ReadInteger("Locations", "BadText", 9), 9);
  EXPECT_EQ(store.ReadInteger("Locations", "Number", 0), 42);
  EXPECT_EQ(store.ReadString("Locations", "Expand", ""), "%TEMP%\\x");
  EXPECT_EQ(store.ReadString("Locations", "Unterminated", ""), "xëy");
  EXPECT_EQ(ErrorText([&] { store.ReadInteger("Locations", "Binary", 0); }),
            "'Binary' のデータ型が不正です");
  EXPECT_EQ(ErrorText([&] { store.ReadInteger("Locations", "Expand", 0); }),
            "'Expand' のデータ型が不正です");
  EXPECT_EQ(ErrorText([&] { store.ReadString("Locations", "Number", ""); }),
            "'Number' のデータ型が不正です");
  EXPECT_THROW(store.ReadBool("Locations", "Binary", false), ERegistryException);
}

TEST_F(RegistryIniFileTest, EraseSectionDeletesTheSubkeyWithEverythingBeneathIt) {
  TRegistryIniFile store("\\" + productKey);
  store.WriteInteger("Locations", "Left", 1);
  store.WriteInteger("Locations\\Deeper\\Deepest", "Top", 2);
  store.WriteInteger("Locations\\Zoë", "Top", 2);
  store.WriteInteger("Other", "Width", 3);
  store.EraseSection("Locations");
  EXPECT_EQ(OpenProduct("Locations"), nullptr);
  EXPECT_EQ(store.ReadInteger("Locations", "Left", 0), 0);
  EXPECT_EQ(store.ReadInteger("Other", "Width", 0), 3);
  store.EraseSection("Locations");  // missing: nothing happens
  TStringList keys;
  store.ReadSection("Locations", keys);
  EXPECT_EQ(keys.Count(), 0);
}

TEST_F(RegistryIniFileTest, AKeyThatCannotBeCreatedGivesDefaultsAndFailsWrites) {
  // A volatile key cannot have lasting subkeys: beneath it no store key or section can be made.
  HKEY volatileKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(testKey).c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(volatileKey);

  TRegistryIniFile unreachable("\\" + productKey);
  EXPECT_EQ(unreachable.RootKey(), nullptr);
  EXPECT_EQ(unreachable.ReadInteger("Locations", "Left", 195), 195);
  EXPECT_EQ(unreachable.ReadString("Locations", "CurrentDir", "C:\\"), "C:\\");
  EXPECT_EQ(ErrorText([&] { unreachable.WriteInteger("Locations", "Left", 1); }),
            "キー Locations の作成に失敗しました");
  unreachable.EraseSection("Locations");

  // The volatile key itself opens; its section cannot be created.
  TRegistryIniFile store("\\" + testKey);
  ASSERT_NE(store.RootKey(), nullptr);
  EXPECT_EQ(ErrorText([&] { store.WriteString("Zoë", "CurrentDir", "C:\\"); }),
            "キー Zoë の作成に失敗しました");
}

namespace {
std::vector<std::string> ProfileList(const std::function<DWORD(wchar_t*, DWORD)>& read) {
  std::vector<wchar_t> buffer(65536);
  const DWORD length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
  std::vector<std::string> items;
  for (DWORD at = 0; at < length;) {
    const std::wstring item(buffer.data() + at);
    if (!item.empty()) items.push_back(Narrow(item));
    at += static_cast<DWORD>(item.size()) + 1;
  }
  return items;
}
}  // namespace

// The store reads a plain file as the real profile functions read the same file: the section
// names, the key names of each section, and every key's value (a few that are not there too).
// The same text is read the same way from a file in UTF-8 or UTF-16 with a mark.
TEST_F(IniFileTest, ReadsAPlainFileAsTheProfileFunctionsDo) {
  const std::string texts[] = {
      "[A]\r\nkey=value\r\n  spaced  =   \"quoted\"   \r\nsingle='x'\r\nhalf=\"open\r\n"
      "lone=\"\r\nempty=\"\"\r\nmixed=\"x'\r\nbare name\r\n;comment=c\r\n=nameless\r\n"
      "dup=1\r\nDUP=2\r\nlate\r\nlate=after\r\n全角=値\r\nＦｕｌｌ=ｗｉｄｔｈ\r\n",
      // Line breaks of every kind, a missing last one, tabs and a DOS end-of-file mark.
      "top=before any section\n[LF]\nk=v\n\n[CR]\rk=cr\r\n\t[Tab]\t\r\n\tk\t=\tv\t\r\n"
      "[Eof]\r\nk=v\x1a\r\n\r\r\n\nafter=blank lines\r\nlast=no line break",
      // Brackets: the last one closes the name; in CP932 the second byte of "ゾ" is that of "]",
      // and it closes nothing.
      "[a]b]\r\nk=1\r\n[ゾ]\r\nk=2\r\n[ゾ\r\nk=3\r\n[unclosed\r\nk=4\r\n[]\r\nk=5\r\n"
      "[ spaced ]\r\nk=6\r\n",
      "[Values]\r\nlong=" + Repeated("予", 1500) + "\r\nsemi=a;b\r\nhash=#x\r\nequals=a=b\r\n",
  };
  struct TEncoding {
    const char* name;
    std::function<std::string(const std::string&)> encode;
  };
  const TEncoding encodings[] = {
      {"CP932", Cp932},
      {"UTF-8 with a mark", [](const std::string& text) { return kMark + text; }},
      {"UTF-16 with a mark", [](const std::string& text) { return Utf16(Widen(text), false); }},
  };
  int index = 0;
  for (const TEncoding& encoding : encodings) {
    SCOPED_TRACE(encoding.name);
    for (const std::string& text : texts) {
      // A file of its own each time: the profile functions keep the files they read in a cache.
      const std::string file = path + std::to_string(index++);
      WriteText(file, encoding.encode(text));
      SCOPED_TRACE(text);
      TIniFile ini(file);
      std::vector<std::string> sections = ProfileList([&](wchar_t* buffer, DWORD size) {
        return GetPrivateProfileSectionNamesW(buffer, size, Widen(file).c_str());
      });
      sections.push_back("Missing");
      for (const std::string& section : sections) {
        SCOPED_TRACE(section);
        const std::vector<std::string> keys = ProfileList([&](wchar_t* buffer, DWORD size) {
          return GetPrivateProfileStringW(Widen(section).c_str(), nullptr, L"", buffer, size,
                                          Widen(file).c_str());
        });
        TStringList read;
        ini.ReadSection(section, read);
        EXPECT_EQ(Keys(read), keys);
        std::vector<std::string> probes = keys;
        for (const char* probe : {"bare name", "late", "k", "nothere", " dup ", "ab"})
          probes.push_back(probe);
        for (const std::string& key : probes)
          EXPECT_EQ(ini.ReadString(section, key, "<default>"),
                    ProfileString(section, key, "<default>", file))
              << key;
      }
      DeletePath(file);
    }
  }
}

// A save writes a new file beside the old one and moves it over the old one: no temporary file
// stays, one left behind by a killed writer is neither read nor in the way, and a replacement
// that fails leaves the old file as it was.
TEST_F(IniFileTest, TheFileIsReplacedWholeInOneStep) {
  const std::string temporary = TDurableFile::TemporaryFileName(path);
  EXPECT_EQ(temporary, path + ".tmp");
  WriteText(path, "[Other]\r\nkeep=1\r\n");
  WriteText(temporary, "[Other]\r\nkeep=half-writ");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Other", "keep", ""), "1");

  ini.BeginUpdate();
  ini.EraseSection("Locations");
  ini.WriteString("Locations", "Left", "10");
  ini.WriteString("Locations", "Top", "20");
  EXPECT_EQ(ini.ReadString("Locations", "Top", ""), "20") << "reads see the writes of the update";
  EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=1\r\n") << "nothing is written before the update ends";
  ini.EndUpdate();
  EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=1\r\n[Locations]\r\nLeft=10\r\nTop=20\r\n");
  EXPECT_FALSE(Exists(temporary));

  // Held open by a reader that shares neither writing nor deleting, the file cannot be replaced.
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    ini.WriteString("Locations", "Left", "99");
    ADD_FAILURE() << "the write succeeded";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(std::string(e.what()), path + " に書き込めません");
    EXPECT_NE(e.Error(), 0u);
  }
  CloseHandle(held);
  EXPECT_EQ(ReadText(path), "[Other]\r\nkeep=1\r\n[Locations]\r\nLeft=10\r\nTop=20\r\n");
  EXPECT_FALSE(Exists(temporary));
}

// Lines that no write touches keep their bytes, their line breaks included; a line written anew
// ends in CR LF, and a last line without a line break gets one before a section is added. In
// CP932 that includes bytes that do not come back from Unicode as they were: NEC's row 13 copy
// of "≒" (87 90, which Unicode gives back as 81 E0), NEC's copy of IBM's "纊" (ED 40, given back
// as FA 5C), a user-defined character and a byte that is no character.
TEST_F(IniFileTest, LinesThatNoWriteTouchesKeepTheirBytes) {
  const std::string before =
      "; a comment\n\n[Other]\n  odd = spacing ; kept\n\xF0\x40=user-defined character\n"
      "nec=\x87\x90 \xED\x40\nnone=\xA0\n[Locations]\nLeft=1\n\n[Tail]\nlast=no line break";
  WriteText(path, before);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Other", "nec", ""), "≒ 纊");
  ini.WriteString("Locations", "Left", "2");
  ini.WriteString("Locations", "Top", "3");
  ini.WriteString("New", "k", "値");
  EXPECT_EQ(ReadText(path),
            "; a comment\n\n[Other]\n  odd = spacing ; kept\n\xF0\x40=user-defined character\n"
            "nec=\x87\x90 \xED\x40\nnone=\xA0\n[Locations]\nLeft=2\nTop=3\n\n[Tail]\n"
            "last=no line break\n[New]\nk=\x92\x6C\n");

  // In a file with a mark as well: an unpaired surrogate of UTF-16 and a byte that is not UTF-8
  // stay where no write touched them.
  const std::wstring utf16 = L"; \xD800 alone\r\n[S]\r\na=1\r\n";
  WriteText(path, Utf16(utf16, false));
  TIniFile(path).WriteString("S", "a", "2");
  EXPECT_EQ(ReadText(path), Utf16(L"; \xD800 alone\r\n[S]\r\na=2\r\n", false));
  // A file that must change its encoding (UTF-8 with a mark becomes UTF-16LE) writes such a line
  // as its best reading, and says so.
  WriteText(path, std::string(kMark) + "; \xC3 alone\r\n[S]\r\na=1\r\n");
  TIniFile marked(path);
  marked.WriteString("S", "a", "2");
  EXPECT_EQ(ReadText(path), Utf16(L"; \xFFFD alone\r\n[S]\r\na=2\r\n", false));
  EXPECT_TRUE(marked.TakeLostBytes());
  EXPECT_FALSE(marked.TakeLostBytes());
}

namespace {
struct TValue {
  const char* section;
  const char* key;
  const char* value;
};

void ExpectValues(const std::string& path, const std::vector<TValue>& values) {
  TIniFile ini(path);
  for (const TValue& v : values)
    EXPECT_EQ(ini.ReadString(v.section, v.key, "<missing>"), v.value) << v.section << "." << v.key;
}

// As the rule lists are saved: the section erased and written anew, here without its first
// entry.
void RemoveFirstEntry(TIniFile& ini, const char* section) {
  TStringList lines, renumbered;
  ini.ReadSectionValues(section, lines);
  for (int i = 1; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    renumbered.Add("Caption" + std::to_string(i - 1) + line.substr(line.find('=')));
  }
  ini.BeginUpdate();
  ini.EraseSection(section);
  ini.WriteSectionValues(section, renumbered);
  ini.EndUpdate();
}
}  // namespace

// A file is read in its encoding, also where its bytes would be valid text of the other one. On
// this system (code page 932) a save keeps CP932 while every character fits and the bytes read
// back the same; a file in UTF-16 keeps it; every other save of text that is not ASCII alone is
// UTF-16LE with its mark, the one form that the profile functions of every version read.
TEST_F(IniFileTest, AFileIsReadInItsEncodingAndKeepsItWhereNothingIsLost) {
  struct TCase {
    const char* name;
    std::string before;  // the file's bytes; empty: no file
    std::vector<TValue> read;
    std::function<void(TIniFile&)> change;
    std::string after;
    std::vector<TValue> then;
  };
  const auto erase = [](const char* section) {
    return [section](TIniFile& ini) { ini.EraseSection(section); };
  };
  const auto write = [](const char* section, const char* key, const char* value) {
    return [=](TIniFile& ini) { ini.WriteString(section, key, value); };
  };
  const TCase cases[] = {
      // CP932 that is valid UTF-8 too: E4 95 91 E5 95 9F reads "䕑啟" (CJK Extension A).
      {"CP932 苺大福",
       "[S]\r\na=\xE4\x95\x91\xE5\x95\x9F\r\n",
       {{"S", "a", "苺大福"}},
       write("S", "b", "x"),
       "[S]\r\na=\xE4\x95\x91\xE5\x95\x9F\r\nb=x\r\n",
       {{"S", "a", "苺大福"}, {"S", "b", "x"}}},
      // E4 A9 91 52 reads "䩑R".
      {"CP932 茫然",
       "[S]\r\nb=1\r\na=\xE4\xA9\x91R\r\n",
       {{"S", "a", "茫然"}},
       write("S", "b", "2"),
       "[S]\r\nb=2\r\na=\xE4\xA9\x91R\r\n",
       {{"S", "a", "茫然"}, {"S", "b", "2"}}},
      // EA A3 81 58 reads "ꣁX" (Saurashtra).
      {"CP932 凜々",
       "[S]\r\na=\xEA\xA3\x81X\r\n[T]\r\nk=1\r\n",
       {{"S", "a", "凜々"}},
       write("T", "k", "天気"),
       "[S]\r\na=\xEA\xA3\x81X\r\n[T]\r\nk=\x93\x56\x8B\x43\r\n",
       {{"S", "a", "凜々"}, {"T", "k", "天気"}}},
      // UTF-8 that is valid CP932 too: "25°C" (C2 B0) reads "25ﾂｰC". Unmarked UTF-8 would read
      // as other text on the next machine: the save makes it UTF-16LE.
      {"UTF-8 広告 and 25°C",
       "[Ad]\r\na=広告\r\n[Temp]\r\nt=25°C\r\n",
       {{"Ad", "a", "広告"}, {"Temp", "t", "25°C"}},
       erase("Ad"),
       Utf16(Widen("[Temp]\r\nt=25°C\r\n"), false),
       {{"Temp", "t", "25°C"}}},
      // What remains is "关闭" (E5 85 B3 E9 97 AD), valid CP932 ("蜈ｳ髣ｭ").
      {"UTF-8 広告 and 关闭",
       "[Ad]\r\na=広告\r\n[Zh]\r\nz=关闭\r\n",
       {{"Ad", "a", "広告"}, {"Zh", "z", "关闭"}},
       erase("Ad"),
       Utf16(Widen("[Zh]\r\nz=关闭\r\n"), false),
       {{"Zh", "z", "关闭"}}},
      // The other way round: what remains of a CP932 file is "ﾂｰ" (C2 B0), UTF-8 for "°", which
      // still reads as the CP932 it is.
      {"CP932 漢字 and ﾂｰ",
       Cp932("[Kanji]\r\na=漢字\r\n[Kana]\r\nk=ﾂｰ\r\n"),
       {{"Kanji", "a", "漢字"}, {"Kana", "k", "ﾂｰ"}},
       erase("Kanji"),
       Cp932("[Kana]\r\nk=ﾂｰ\r\n"),
       {{"Kana", "k", "ﾂｰ"}}},
      // Letters of the common alphabets, symbols and emoji are read as written in UTF-8, though
      // "Zoë" is "Zoﾃｫ" in CP932, "Ελλάδα" "ﾎ偏ｻﾎｻﾎｬﾎｴﾎｱ", "€" (E2 82 AC) "竄ｬ" and the
      // family of three (emoji joined by U+200D) ten characters of CP932.
      {"UTF-8 Zoë Café",
       "[S]\r\na=Zoë Café\r\n",
       {{"S", "a", "Zoë Café"}},
       write("S", "b", "Ελλάδα"),
       Utf16(Widen("[S]\r\na=Zoë Café\r\nb=Ελλάδα\r\n"), false),
       {{"S", "a", "Zoë Café"}, {"S", "b", "Ελλάδα"}}},
      {"UTF-8 symbols",
       "[S]\r\na=€5\r\nb=👨‍👩‍👧\r\n",
       {{"S", "a", "€5"}, {"S", "b", "👨‍👩‍👧"}},
       write("S", "a", "€6"),
       Utf16(Widen("[S]\r\na=€6\r\nb=👨‍👩‍👧\r\n"), false),
       {{"S", "a", "€6"}, {"S", "b", "👨‍👩‍👧"}}},
      // A character that CP932 lacks: the whole file is written again, in UTF-16LE.
      {"CP932 given 🎁セール",
       Cp932("[S]\r\na=苺大福\r\nb=ｿﾌﾄ\r\n\r\n[T]\r\nk=≒\r\n"),
       {{"S", "b", "ｿﾌﾄ"}},
       write("S", "c", "🎁セール"),
       Utf16(Widen("[S]\r\na=苺大福\r\nb=ｿﾌﾄ\r\nc=🎁セール\r\n\r\n[T]\r\nk=≒\r\n"), false),
       {{"S", "a", "苺大福"}, {"S", "b", "ｿﾌﾄ"}, {"S", "c", "🎁セール"}, {"T", "k", "≒"}}},
      // Two values that CP932 would give alike ("?セール"); one removed, the other stays.
      {"🎁セール and 🎉セール",
       std::string(kMark) + "[S]\r\nCaption0=🎁セール\r\nCaption1=🎉セール\r\n",
       {{"S", "Caption0", "🎁セール"}, {"S", "Caption1", "🎉セール"}},
       [](TIniFile& ini) { RemoveFirstEntry(ini, "S"); },
       Utf16(Widen("[S]\r\nCaption0=🎉セール\r\n"), false),
       {{"S", "Caption0", "🎉セール"}}},
      {"🎁セール and 🎉セール without a mark",
       "[S]\r\nCaption0=🎁セール\r\nCaption1=🎉セール\r\n",
       {{"S", "Caption0", "🎁セール"}, {"S", "Caption1", "🎉セール"}},
       [](TIniFile& ini) { RemoveFirstEntry(ini, "S"); },
       Utf16(Widen("[S]\r\nCaption0=🎉セール\r\n"), false),
       {{"S", "Caption0", "🎉セール"}}},
      // A file in a Unicode encoding keeps it.
      {"UTF-16",
       Utf16(L"[S]\r\na=Zo\u00EB\r\n", false),
       {{"S", "a", "Zoë"}},
       write("S", "b", "🎁セール"),
       Utf16(L"[S]\r\na=Zo\u00EB\r\nb=\U0001F381\u30BB\u30FC\u30EB\r\n", false),
       {{"S", "a", "Zoë"}, {"S", "b", "🎁セール"}}},
      {"UTF-16 big-endian",
       Utf16(L"[S]\r\na=Zo\u00EB\r\n", true),
       {{"S", "a", "Zoë"}},
       write("S", "a", "天気"),
       Utf16(L"[S]\r\na=\u5929\u6C17\r\n", true),
       {{"S", "a", "天気"}}},
      // A new file is CP932 while it can be.
      {"new file",
       "",
       {{"S", "a", "<missing>"}},
       write("S", "a", "天気"),
       "[S]\r\na=\x93\x56\x8B\x43\r\n",
       {{"S", "a", "天気"}}},
      {"new file given 🎁",
       "",
       {},
       write("S", "a", "🎁"),
       Utf16(Widen("[S]\r\na=🎁\r\n"), false),
       {{"S", "a", "🎁"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePath(path);
    if (!c.before.empty()) WriteText(path, c.before);
    ExpectValues(path, c.read);
    TIniFile ini(path);
    c.change(ini);
    EXPECT_EQ(ReadText(path), c.after);
    ExpectValues(path, c.then);
  }
}

// What this program writes, in every encoding it writes here, reads the same through the profile
// functions, wide and ANSI (as an earlier version reads it), the first section's keys included;
// no file starts with a UTF-8 mark.
TEST_F(IniFileTest, WhatTheProgramWritesReadsTheSameThroughTheProfileFunctions) {
  struct TCase {
    const char* name;
    const char* value;
    std::string start;  // of the file
  };
  const TCase cases[] = {
      {"ASCII", "Weather map", "[Ex"},
      {"CP932", "天気予報 ｿﾌﾄ", "[Ex"},
      {"UTF-16LE", "Café 🎁 优惠券", "\xFF\xFE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePath(path);
    {
      TIniFile ini(path);
      ini.BeginUpdate();
      ini.WriteString("ExcludeList", "Caption0", c.value);
      ini.WriteString("Locations", "Left", "195");
      ini.EndUpdate();
    }
    const std::string bytes = ReadText(path);
    EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
    EXPECT_NE(bytes.substr(0, 3), kMark);
    EXPECT_EQ(ProfileString("ExcludeList", "Caption0", "", path), c.value);
    EXPECT_EQ(ProfileString("Locations", "Left", "", path), "195");
    char ansi[256] = {};
    GetPrivateProfileStringA("ExcludeList", "Caption0", "", ansi, sizeof(ansi),
                             Narrow(Widen(path)).c_str());
    const std::wstring wide = Widen(c.value);
    std::string expected(wide.size() * 2 + 1, '\0');
    expected.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), expected.data(),
                            static_cast<int>(expected.size()), nullptr, nullptr)));
    EXPECT_EQ(std::string(ansi), expected);
  }
}

// A section that appears more than once is one list in file order, and a write of it keeps every
// entry (in the first copy, where the profile functions look).
TEST_F(IniFileTest, DuplicateSectionsAreOneList) {
  WriteText(path,
            "[L]\r\nCaption0=a\r\n[Other]\r\nk=1\r\n[l]\r\nCaption0=b\r\n; mine\r\n"
            "Caption1=c\r\n");
  TIniFile ini(path);
  TStringList lines;
  ini.ReadSectionValues("L", lines);
  EXPECT_EQ(Keys(lines), (std::vector<std::string>{"Caption0=a", "Caption0=b", "Caption1=c"}));
  EXPECT_EQ(ini.ReadString("L", "Caption1", ""), "c");
  TStringList written;
  for (const char* line : {"Caption0=a", "Caption1=b", "Caption2=c", "Caption3=d"})
    written.Add(line);
  ini.WriteSectionValues("L", written);
  EXPECT_EQ(ReadText(path),
            "[L]\r\nCaption0=a\r\nCaption1=b\r\nCaption2=c\r\nCaption3=d\r\n"
            "[Other]\r\nk=1\r\n[l]\r\n; mine\r\n");
}

// What another program wrote since this store read a section is not written over: a list takes
// in the other side's additions and removals, other sections the keys that changed outside.
TEST_F(IniFileTest, AnOutsideEditIsTakenInNotWrittenOver) {
  WriteText(path,
            "[List]\r\nCaption0=a\r\nCaption1=b\r\nCaption2=c\r\n"
            "[Locations]\r\nLeft=1\r\nTop=2\r\n");
  TIniFile ini(path);
  TStringList lines;
  ini.ReadSectionValues("List", lines);
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 0), 1);
  // The editor removes b, adds d after c, moves the window's left edge and adds a width.
  WriteText(path,
            "[List]\r\nCaption0=a\r\nCaption1=c\r\nCaption2=d\r\n"
            "[Locations]\r\nLeft=5\r\nTop=2\r\nWidth=7\r\n");
  TStringList ours, merged;
  for (const char* line : {"Caption0=a", "Caption1=b", "Caption2=c", "Caption3=e"}) ours.Add(line);
  ini.BeginUpdate();
  ini.WriteSectionValues("List", ours, &merged);
  ini.EraseSection("Locations");
  ini.WriteInteger("Locations", "Left", 10);
  ini.WriteInteger("Locations", "Top", 20);
  ini.EndUpdate();
  EXPECT_EQ(Keys(merged),
            (std::vector<std::string>{"Caption0=a", "Caption1=c", "Caption2=d", "Caption3=e"}));
  EXPECT_EQ(ReadText(path),
            "[List]\r\nCaption0=a\r\nCaption1=c\r\nCaption2=d\r\nCaption3=e\r\n"
            "[Locations]\r\nLeft=5\r\nTop=20\r\nWidth=7\r\n");
  // One key written on its own: changed outside since, it keeps the outside value.
  WriteText(path, "[Locations]\r\nLeft=6\r\n");
  ini.WriteInteger("Locations", "Left", 11);
  EXPECT_EQ(ReadText(path), "[Locations]\r\nLeft=6\r\n");
  ini.WriteInteger("Locations", "Left", 12);
  EXPECT_EQ(ReadText(path), "[Locations]\r\nLeft=12\r\n");
}

const SYSTEMTIME kLongAgo{2001, 2, 0, 3, 4, 5, 6, 0};

// A save that would not change the file's bytes does not replace it; a file that cannot be
// written is still reported.
TEST_F(IniFileTest, ASaveThatChangesNothingReplacesNothing) {
  const std::string bytes = "; mine\n[Locations]\nLeft = 1\nTop=2\n";
  WriteText(path, bytes);
  // The file's times move by far less than this between two writes.
  FILETIME old{};
  SystemTimeToFileTime(&kLongAgo, &old);
  HANDLE file = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  SetFileTime(file, nullptr, nullptr, &old);
  CloseHandle(file);
  const TFileStamp before = TDurableFile::Stamp(path);
  TIniFile ini(path);
  ini.BeginUpdate();
  ini.EraseSection("Locations");
  ini.WriteInteger("Locations", "Left", 1);
  ini.WriteInteger("Locations", "Top", 2);
  ini.EndUpdate();
  EXPECT_EQ(TDurableFile::Stamp(path), before);
  EXPECT_EQ(ReadText(path), bytes);
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(ErrorText([&] { ini.WriteInteger("Locations", "Left", 1); }),
            path + " に書き込めません");
  CloseHandle(held);
}
