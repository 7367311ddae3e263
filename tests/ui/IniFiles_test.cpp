#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "ui/Exceptions.h"
#include "ui/IniFiles.h"
#include "ui/StringList.h"

namespace {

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

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no error)";
}

class IniFileTest : public ::testing::Test {
protected:
  IniFileTest() {
    char directory[MAX_PATH];
    GetTempPathA(sizeof(directory), directory);
    path = std::string(directory) + "nimbrel-inifile-" + std::to_string(GetCurrentProcessId()) +
           ".ini";
    DeleteFileA(path.c_str());
  }
  ~IniFileTest() override { DeleteFileA(path.c_str()); }
  std::string path;
};

class RegistryIniFileTest : public ::testing::Test {
protected:
  RegistryIniFileTest()
      : testKey("Software\\NimbrelTest-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount())),
        productKey(testKey + "\\Provider\\Product") {}
  ~RegistryIniFileTest() override { RegDeleteTreeA(HKEY_CURRENT_USER, testKey.c_str()); }

  HKEY OpenProduct(const std::string& sub = "") {
    HKEY key = nullptr;
    const std::string path = sub.empty() ? productKey : productKey + "\\" + sub;
    return RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS
               ? key
               : nullptr;
  }
  void SetRaw(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (productKey + "\\Locations").c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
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
  char raw[64];
  GetPrivateProfileStringA("Locations", "Maximized", "", raw, sizeof(raw), path.c_str());
  EXPECT_STREQ(raw, "1");

  for (const char* text : {"abc", "0x1F", ""}) {
    WritePrivateProfileStringA("Locations", "Top", text, path.c_str());
    EXPECT_EQ(ini.ReadInteger("Locations", "Top", 110), std::string(text) == "0x1F" ? 31 : 110)
        << text;
  }

  // A value is read whole, however long, and no double-byte character is split.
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
  WriteText(path,
            "[List]\r\n"
            "  spaced  =   \"quoted\"   \r\n"
            "single='x'\r\n"
            "half=\"open\r\n"
            "bare name\r\n"
            "empty=\r\n"
            "long=" +
                Repeated("予", 1500) +
                "\r\n"
                "[list]\r\nsecond=not read\r\n"
                "[Big]\r\n" +
                big);
  TIniFile ini(path);
  TStringList lines;
  lines.Add("stale");
  ini.ReadSectionValues("List", lines);
  EXPECT_EQ(Keys(lines),
            (std::vector<std::string>{"spaced=quoted", "single=x", "half=\"open", "bare name",
                                      "empty=", "long=" + Repeated("予", 1500)}));
  ini.ReadSectionValues("Big", lines);
  ASSERT_EQ(lines.Count(), 3000);
  EXPECT_EQ(lines.Strings(2999), "Caption2999=窓 2999");
  ini.ReadSectionValues("Missing", lines);
  EXPECT_EQ(lines.Count(), 0);

  // A write replaces the section's lines; after an erase it makes the section anew at the end.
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
  {
    std::ofstream file(path, std::ios::binary);
    file << "[Other]\r\nz=1\r\n[List]\r\n";
    for (int i = 0; i < 2500; ++i) file << "Caption" << i << "=value " << i << "\r\n";
    file << "b=y\r\na=x\r\n";
  }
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
  // Held open without write sharing, every profile write fails while reads still work.
  HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string expected = path + " に書き込めません";
  EXPECT_EQ(ErrorText([&] { ini.WriteString("Locations", "Left", "1"); }), expected);
  EXPECT_EQ(ErrorText([&] { ini.WriteInteger("Locations", "Top", 1); }), expected);
  EXPECT_EQ(ErrorText([&] { ini.EraseSection("Locations"); }), expected);
  EXPECT_THROW(ini.WriteBool("Locations", "Maximized", true), EIniFileException);
  EXPECT_EQ(ini.ReadInteger("Locations", "Left", 0), 195);
  CloseHandle(held);
}

TEST_F(IniFileTest, APathThatCannotBeAFileRaisesTheWriteErrorWithTheFullPath) {
  char directory[MAX_PATH];
  GetTempPathA(sizeof(directory), directory);
  const std::string folder =
      std::string(directory) + "nimbrel-dir-" + std::to_string(GetCurrentProcessId()) + ".ini";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string missing = std::string(directory) + "nimbrel-missing-" +
                              std::to_string(GetCurrentProcessId()) + "\\Nimbrel.ini";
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
  RemoveDirectoryA(folder.c_str());
}

TEST_F(RegistryIniFileTest, OpeningCreatesTheKeyAndValuesRoundTripWithTheirTypes) {
  TRegistryIniFile store("\\" + productKey);
  ASSERT_NE(store.RootKey(), nullptr);
  HKEY product = OpenProduct();
  ASSERT_NE(product, nullptr);
  RegCloseKey(product);

  EXPECT_EQ(store.ReadInteger("Locations", "Left", 195), 195);
  EXPECT_EQ(store.ReadString("Locations", "CurrentDir", "C:\\"), "C:\\");

  store.WriteInteger("Locations", "Left", -3);
  store.WriteString("Locations", "CurrentDir", "C:\\作業");
  store.WriteBool("Locations", "Maximized", true);
  EXPECT_EQ(store.ReadInteger("Locations", "Left", 0), -3);
  EXPECT_EQ(store.ReadString("Locations", "CurrentDir", ""), "C:\\作業");
  EXPECT_TRUE(store.ReadBool("Locations", "Maximized", false));
  EXPECT_EQ(store.ReadInteger("Locations", "Missing", 7), 7);

  HKEY section = OpenProduct("Locations");
  ASSERT_NE(section, nullptr);
  DWORD type = 0, value = 0, size = sizeof(value);
  RegQueryValueExA(section, "Left", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(static_cast<int>(value), -3);
  char text[64];
  size = sizeof(text);
  RegQueryValueExA(section, "CurrentDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, std::string("C:\\作業").size() + 1);
  size = sizeof(text);
  RegQueryValueExA(section, "Maximized", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, "1");

  // An integer written over a text value stays text.
  store.WriteInteger("Locations", "Maximized", 0);
  size = sizeof(text);
  RegQueryValueExA(section, "Maximized", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, "0");
  RegCloseKey(section);

  TStringList keys;
  store.ReadSection("Locations", keys);
  std::vector<std::string> names = Keys(keys);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CurrentDir", "Left", "Maximized"}));
}

TEST_F(RegistryIniFileTest, ReadsAcceptOnlyTheirValueTypes) {
  TRegistryIniFile store("\\" + productKey);
  const char hexText[] = "0x1F";
  const char badText[] = "abc";
  const char expand[] = "%TEMP%\\x";
  const BYTE binary[] = {1, 2, 3, 4};
  const DWORD number = 42;
  SetRaw("HexText", REG_SZ, hexText, sizeof(hexText));
  SetRaw("BadText", REG_SZ, badText, sizeof(badText));
  SetRaw("Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  SetRaw("Binary", REG_BINARY, binary, sizeof(binary));
  SetRaw("Number", REG_DWORD, &number, sizeof(number));

  EXPECT_EQ(store.ReadInteger("Locations", "HexText", 0), 31);
  EXPECT_EQ(store.ReadInteger("Locations", "BadText", 9), 9);
  EXPECT_EQ(store.ReadInteger("Locations", "Number", 0), 42);
  EXPECT_EQ(store.ReadString("Locations", "Expand", ""), "%TEMP%\\x");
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
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, testKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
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
  EXPECT_EQ(ErrorText([&] { store.WriteString("Locations", "CurrentDir", "C:\\"); }),
            "キー Locations の作成に失敗しました");
}

namespace {
std::vector<std::string> ProfileList(const std::function<DWORD(char*, DWORD)>& read) {
  std::vector<char> buffer(65536);
  const DWORD length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
  std::vector<std::string> items;
  for (DWORD at = 0; at < length;) {
    const std::string item(buffer.data() + at);
    if (!item.empty()) items.push_back(item);
    at += static_cast<DWORD>(item.size()) + 1;
  }
  return items;
}
}  // namespace

// The store reads a plain file as the real profile functions read the same file: the section
// names, the key names of each section, and every key's value (a few that are not there too).
TEST_F(IniFileTest, ReadsAPlainFileAsTheProfileFunctionsDo) {
  const std::string files[] = {
      "[A]\r\nkey=value\r\n  spaced  =   \"quoted\"   \r\nsingle='x'\r\nhalf=\"open\r\n"
      "lone=\"\r\nempty=\"\"\r\nmixed=\"x'\r\nbare name\r\n;comment=c\r\n=nameless\r\n"
      "dup=1\r\nDUP=2\r\nlate\r\nlate=after\r\n全角=値\r\n",
      "[First]\r\nk=1\r\n[first]\r\nk=2\r\nonly=second\r\n[FIRST]\r\nk=3\r\n",
      // Line breaks of every kind, a missing last one, tabs and a DOS end-of-file mark.
      "top=before any section\n[LF]\nk=v\n\n[CR]\rk=cr\r\n\t[Tab]\t\r\n\tk\t=\tv\t\r\n"
      "[Eof]\r\nk=v\x1a\r\n\r\r\n\nafter=blank lines\r\nlast=no line break",
      // Brackets: the last one closes the name; a trail byte of a double-byte character is none.
      "[a]b]\r\nk=1\r\n[ゾ]\r\nk=2\r\n[ゾ\r\nk=3\r\n[unclosed\r\nk=4\r\n[]\r\nk=5\r\n"
      "[ spaced ]\r\nk=6\r\n",
      "[Values]\r\nlong=" + Repeated("予", 1500) + "\r\nsemi=a;b\r\nhash=#x\r\nequals=a=b\r\n",
  };
  int index = 0;
  for (const std::string& text : files) {
    // A file of its own each time: the profile functions keep the files they read in a cache.
    const std::string file = path + std::to_string(index++);
    WriteText(file, text);
    SCOPED_TRACE(text);
    TIniFile ini(file);
    std::vector<std::string> sections = ProfileList([&](char* buffer, DWORD size) {
      return GetPrivateProfileSectionNamesA(buffer, size, file.c_str());
    });
    sections.push_back("Missing");
    for (const std::string& section : sections) {
      SCOPED_TRACE(section);
      const std::vector<std::string> keys = ProfileList([&](char* buffer, DWORD size) {
        return GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, size, file.c_str());
      });
      TStringList read;
      ini.ReadSection(section, read);
      EXPECT_EQ(Keys(read), keys);
      std::vector<std::string> probes = keys;
      for (const char* probe : {"bare name", "late", "k", "nothere", " dup ", "ab"})
        probes.push_back(probe);
      for (const std::string& key : probes) {
        char value[4096] = {};
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "<default>", value, sizeof(value),
                                 file.c_str());
        EXPECT_EQ(ini.ReadString(section, key, "<default>"), value) << key;
      }
    }
    DeleteFileA(file.c_str());
  }
}

// A save writes a new file beside the old one and moves it over the old one: no temporary file
// stays, one left behind by a killed writer is neither read nor in the way, and a replacement
// that fails leaves the old file as it was.
TEST_F(IniFileTest, TheFileIsReplacedWholeInOneStep) {
  const std::string temporary = TIniFile::TemporaryFileName(path);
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
  EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);

  // Held open by a reader that shares neither writing nor deleting, the file cannot be replaced.
  HANDLE held =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
  EXPECT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Lines that no write touches keep their bytes, their line breaks included; a line written anew
// ends in CR LF, and a last line without a line break gets one before a section is added.
TEST_F(IniFileTest, LinesThatNoWriteTouchesKeepTheirBytes) {
  WriteText(path,
            "; a comment\n\n[Other]\n  odd = spacing ; kept\n\xF0\x40=user-defined character\n"
            "[Locations]\nLeft=1\n\n[Tail]\nlast=no line break");
  TIniFile ini(path);
  ini.WriteString("Locations", "Left", "2");
  ini.WriteString("Locations", "Top", "3");
  ini.WriteString("New", "k", "v");
  EXPECT_EQ(ReadText(path),
            "; a comment\n\n[Other]\n  odd = spacing ; kept\n\xF0\x40=user-defined character\n"
            "[Locations]\nLeft=2\nTop=3\r\n\n[Tail]\nlast=no line break\r\n[New]\r\nk=v\r\n");
}
