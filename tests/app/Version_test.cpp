// The version as the user meets it: the built Nimbrel.exe's version resource (what Explorer's
// properties show) and the documents beside it name the build's version, the project version.
#include <gtest/gtest.h>
#include <windows.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "NimbrelVersion.h"
#include "ui/Text.h"

namespace {

// NIMBREL_EXE is the build's path; a Unix one is reached under Wine through drive Z:.
std::string BuiltExe() {
  std::string path = NIMBREL_EXE;
  // "/build/Nimbrel.exe" becomes "Z:/build/Nimbrel.exe" here and "Z:\build\Nimbrel.exe" after the
  // loop.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  // Beside cuts at the last backslash, so slashes left in the path would make it keep the wrong
  // folder.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Keeps the folder with its backslash. Without one, find_last_of gives npos, adding 1 wraps to 0,
// and the result is the bare name.
std::string Beside(const std::string& exe, const char* name) {
  return exe.substr(0, exe.find_last_of('\\') + 1) + name;
}

// Binary mode keeps the "\r\n" that the heading checks search for. A file that cannot be opened
// gives an empty string, which the documents' test rejects first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every version number that a UTF-8 document names for Nimbrel: "バージョン 1.20",
// "バージョンが 1.20", "Nimbrel: 1.20" (the bug report's template).
std::vector<std::string> NamedVersions(const std::string& text) {
  const std::string version = reinterpret_cast<const char*>(u8"バージョン");
  const std::string particle = reinterpret_cast<const char*>(u8"が");
  // Matching goes by bytes, so the group around the particle makes the "?" cover its whole UTF-8
  // sequence. The number needs at least one dot: "1.20" is captured, a bare "2" is not.
  const std::regex mention("(?:" + version + "(?:" + particle +
                           ")?[ ]*|Nimbrel: |Nimbrel version )([0-9]+(?:\\.[0-9]+)+)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), mention);
       it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

// A string of the version resource's block for a language: "041104B0" Japanese, "040904B0"
// English (United States), both in Unicode.
std::string VersionString(const std::vector<char>& info, const char* name,
                          const char* block = "041104B0") {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + name;
  if (!VerQueryValueW(info.data(), Widen(path).c_str(), reinterpret_cast<void**>(&value),
                      &length) ||
      length == 0)
    return "(missing)";
  return Narrow(std::wstring_view(value, length - 1));
}

TEST(Version, TheBuiltProgramsVersionResourceNamesTheProjectVersion) {
  const std::string exe = BuiltExe();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(Widen(exe).c_str(), &ignored);
  ASSERT_GT(size, 0u) << exe << " has no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(Widen(exe).c_str(), 0, size, info.data()));

  // In Japanese and in English, as Explorer shows it in the user's language.
  for (const char* block : {"041104B0", "040904B0"}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(VersionString(info, "FileVersion", block), NIMBREL_VERSION);
    EXPECT_EQ(VersionString(info, "ProductVersion", block), NIMBREL_VERSION);
    EXPECT_EQ(VersionString(info, "ProductName", block), "Nimbrel");
    EXPECT_NE(VersionString(info, "LegalCopyright", block).find("Copyright (C)"),
              std::string::npos);
  }
  EXPECT_EQ(VersionString(info, "LegalCopyright", "040904B0"), "Copyright (C) Nimbrel developers");
  DWORD* translations = nullptr;
  UINT bytes = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translations), &bytes));
  std::vector<DWORD> pairs(translations, translations + bytes / sizeof(DWORD));
  EXPECT_EQ(pairs, (std::vector<DWORD>{MAKELONG(0x0411, 1200), MAKELONG(0x0409, 1200)}));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS));
  EXPECT_EQ(numbers, NIMBREL_VERSION) << "FILEVERSION's first two numbers";
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
}

// The four numbers of the version resource, dotted: "1.20.0.0".
std::string DottedNumbers() {
// Two steps are needed: # does not expand its operand, so the outer macro expands the numbers
// first. Their commas then split them into several arguments, hence the variadic inner macro.
#define NIMBREL_STRING(x) NIMBREL_STRING2(x)
#define NIMBREL_STRING2(...) #__VA_ARGS__
  std::string numbers = NIMBREL_STRING(NIMBREL_VERSION_NUMBERS);
  for (char& c : numbers)
    if (c == ',') c = '.';
  return numbers;
}

TEST(Version, TheBuiltProgramsManifestNamesTheProjectVersion) {
  HMODULE exe = LoadLibraryExW(Widen(BuiltExe()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
  // Resource data has no closing zero, so its size is given. The copy must come before
  // FreeLibrary, which unmaps the data.
  const std::string manifest(data, SizeofResource(exe, found));
  FreeLibrary(exe);
  // The search is literal: the manifest must hold these two attributes in this order, one space
  // apart.
  const std::string identity = "name=\"Nimbrel\" version=\"" + DottedNumbers() + "\"";
  EXPECT_NE(manifest.find(identity), std::string::npos)
      << "res/Nimbrel.manifest's assemblyIdentity names another version than " << DottedNumbers();
}

TEST(Version, TheDocumentsBesideTheProgramNameTheProjectVersion) {
  const std::string exe = BuiltExe();
  for (const char* document : {"Readme.txt", "Readme-en.txt", "bugrep.html", "bugrep-en.html"}) {
    SCOPED_TRACE(document);
    const std::string text = ReadFile(Beside(exe, document));
    ASSERT_FALSE(text.empty());
    const std::vector<std::string> named = NamedVersions(text);
    EXPECT_FALSE(named.empty()) << "the document names no version";
    for (const std::string& version : named)
      EXPECT_EQ(version, NIMBREL_VERSION) << "update the document to the project version";
  }
  const std::string readme = ReadFile(Beside(exe, "Readme.txt"));
  EXPECT_NE(
      readme.find(reinterpret_cast<const char*>(u8"Nimbrel バージョン " NIMBREL_VERSION "\r\n")),
      std::string::npos)
      << "Readme.txt's heading names the version it documents";
  EXPECT_NE(ReadFile(Beside(exe, "Readme-en.txt")).find("Nimbrel version " NIMBREL_VERSION "\r\n"),
            std::string::npos)
      << "Readme-en.txt's heading names the version it documents";
  // The licence lies beside the program, and both Readmes name it.
  EXPECT_NE(ReadFile(Beside(exe, "LICENSE.txt")).find("Copyright (c) Nimbrel developers"),
            std::string::npos);
  for (const char* readme : {"Readme.txt", "Readme-en.txt"})
    EXPECT_NE(ReadFile(Beside(exe, readme)).find("LICENSE.txt"), std::string::npos) << readme;
}

// The bug report pages, in both languages, say what to send (the version, the Windows version,
// the settings file's path that the About box shows, the steps) and send nobody to a page that
// is not there.
TEST(Version, TheBugReportPagesSayWhatToSendAndWhere) {
  const std::string exe = BuiltExe();
  const struct {
    const char* page;
    std::vector<const char*> says;
  } pages[] = {
      {"bugrep.html",
       {"lang=\"ja\"", "Windows のバージョン", "設定ファイル", "バージョン情報", "手順", "送り先"}},
      {"bugrep-en.html",
       {"lang=\"en\"", "Windows version", "settings file", "About Nimbrel", "steps",
        "Where to send"}}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    const std::string text = ReadFile(Beside(exe, p.page));
    ASSERT_FALSE(text.empty());
    for (const char* words : p.says)
      EXPECT_NE(text.find(words), std::string::npos) << "does not say: " << words;
    EXPECT_EQ(text.find("example.org"), std::string::npos) << "a placeholder address";
  }
}

}  // namespace
