#include "app/RuleLists.h"
#include <windows.h>
#include <shlobj.h>
#include <memory>
#include <string>
#include <unordered_set>
#include "tracking/IEWindowList.h"
#include "tracking/OtherBrowsers.h"
#include "ui/IniFiles.h"
#include "ui/Paths.h"
#include "ui/StringList.h"
#include "ui/Text.h"

namespace {
const char kExcludeSection[] = "ExcludeList";
const char kIncludeSection[] = "IncludeList";
const char kOptionsSection[] = "Options";
const char kOtherBrowsersKey[] = "OtherBrowsers";
const char kBrowsersSection[] = "Browsers";

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A key name in the form in which the profile functions compare names: letter case ignored.
std::wstring FoldedName(const std::string& name) {
  std::wstring folded = Widen(name);
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// One entry per distinct key name (letter case ignored) whose value is not empty, at the
// position where the name first occurs. The first line of a name is the one the profile
// functions give for it, also when it has no "=" (then it has no value).
// (A template: a rule list's Add takes the caption in its rule form.)
template <typename TList>
void ReadSection(TIniFile& file, const char* section, TList& list) {
  TStringList lines;
  file.ReadSectionValues(section, lines);
  std::unordered_set<std::wstring> seen;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    const size_t equals = line.find('=');
    if (!seen.insert(FoldedName(line.substr(0, equals))).second) continue;
    if (equals != std::string::npos && equals + 1 < line.size()) list.Add(line.substr(equals + 1));
  }
}

// Today's other browsers: watched unless the option says "0"; the programs are those of the
// section [Browsers] (keys Program0, Program1, ...) when it names any, else the defaults.
void ReadOtherBrowsers(TIniFile& file) {
  TOtherBrowsers& browsers = OtherBrowsers();
  browsers.SetEnabled(file.ReadBool(kOptionsSection, kOtherBrowsersKey, browsers.Enabled()));
  TStringList programs;
  ReadSection(file, kBrowsersSection, programs);
  if (programs.Count() == 0) return;
  std::vector<std::string> names;
  for (int i = 0; i < programs.Count(); ++i) names.push_back(programs.Strings(i));
  browsers.SetPrograms(std::move(names));
}

// The option is stored only while it is off; on, its key goes (and the section with it when
// nothing else is in it). The programs are never written: only the user changes them.
void WriteOtherBrowsers(TIniFile& file) {
  if (!OtherBrowsers().Enabled()) {
    if (file.ReadString(kOptionsSection, kOtherBrowsersKey, "") != "0")
      file.WriteString(kOptionsSection, kOtherBrowsersKey, "0");
    return;
  }
  TStringList lines, kept;
  file.ReadSectionValues(kOptionsSection, lines);
  const std::wstring key = FoldedName(kOtherBrowsersKey);
  for (int i = 0; i < lines.Count(); ++i)
    if (FoldedName(lines.Strings(i).substr(0, lines.Strings(i).find('='))) != key)
      kept.Add(lines.Strings(i));
  if (kept.Count() == lines.Count()) return;
  file.EraseSection(kOptionsSection);
  file.WriteSectionValues(kOptionsSection, kept);
}

// The section is erased (every copy of it) and made anew at the end of the file in one write.
void WriteSection(TIniFile& file, const char* section, const TIECaptionList& list) {
  file.EraseSection(section);
  TStringList lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.Add("Caption" + std::to_string(i) + "=" + ProfileValueFor(list.Strings(i)));
  file.WriteSectionValues(section, lines);
}
}  // namespace

namespace {
const char kFileName[] = "Nimbrel.ini";

std::string& ChosenFileName() {
  static std::string chosen;
  return chosen;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A byte-for-byte copy, put in place whole: written under the temporary name, flushed, then
// moved to its name (never over a file that is there already). False when it was not made.
bool CopyWholeFile(const std::string& from, const std::string& to) {
  std::string bytes;
  if (TIniFile::ReadWholeFile(from, bytes) != ERROR_SUCCESS) return false;
  const std::wstring temporary = Widen(TIniFile::TemporaryFileName(to));
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok && MoveFileExW(temporary.c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(temporary.c_str());
  return IsFile(to);
}

bool CanKeepSettings(const std::string& name) {
  // A link is judged by its target, where the writes go.
  const std::string path = TIniFile::RealFileName(name);
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A file that the user made read-only is one that is not to be written here.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
  }
  HANDLE probe =
      CreateFileW(Widen(TIniFile::TemporaryFileName(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}
}  // namespace

std::function<bool(const std::string& path)>& CanKeepSettingsAt() {
  static std::function<bool(const std::string&)> check = CanKeepSettings;
  return check;
}

std::string PortableSettingsFileName() { return ExecutableDirectory() + kFileName; }

std::string PerUserSettingsFileName() {
  // The environment's APPDATA, as the user's programs see it; else the known folder itself.
  std::wstring folder(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(L"APPDATA", folder.data(), static_cast<DWORD>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  if (folder.empty()) {
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known)
      folder = known;
    CoTaskMemFree(known);
  }
  std::string path = Narrow(folder);
  if (!path.empty() && LastPathDelimiter(path) != path.size() - 1) path += "\\";
  return path + "Nimbrel\\" + kFileName;
}

void ChooseSettingsFile() {
  const std::string portable = PortableSettingsFileName();
  const std::string perUser = PerUserSettingsFileName();
  for (const std::string& path : {portable, perUser}) TIniFile::RecoverTemporaryFile(path);
  if (CanKeepSettingsAt()(portable)) {
    ChosenFileName() = portable;
    return;
  }
  CreateDirectoryW(Widen(perUser.substr(0, LastPathDelimiter(perUser))).c_str(), nullptr);
  // The first per-user file starts as the whole file beside the executable, every section of it,
  // before anything is written to it; from then on only the per-user file is used. Where that
  // copy cannot be made, the run keeps to the file beside the executable (read, not written), so
  // that no write makes a per-user file without the rules.
  if (!IsFile(perUser) && IsFile(portable) && !CopyWholeFile(portable, perUser)) {
    ChosenFileName() = portable;
    return;
  }
  ChosenFileName() = perUser;
}

std::string SettingsFileName() {
  if (ChosenFileName().empty()) ChooseSettingsFile();
  return ChosenFileName();
}

TIniFile& SettingsStore() {
  static std::unique_ptr<TIniFile> store;
  const std::string name = SettingsFileName();
  if (!store || store->FileName() != name) store = std::make_unique<TIniFile>(name);
  return *store;
}

std::string ProfileValueFor(const std::string& caption) {
  const std::string value = TIECaptionList::RuleForm(caption);
  if (value.empty()) return value;
  // The rule form has no control characters, so a blank is a space.
  const bool edgeBlank = value.front() == ' ' || value.back() == ' ';
  const bool edgeQuote = IsQuote(value.front()) || IsQuote(value.back());
  return edgeBlank || edgeQuote ? "\"" + value + "\"" : value;
}

void ReadRuleLists(TIEWindowList& windowList) {
  TIniFile& file = SettingsStore();
  file.BeginUpdate();
  ReadSection(file, kExcludeSection, windowList.ExcludeList());
  ReadSection(file, kIncludeSection, windowList.IncludeList());
  file.EndUpdate();
  file.CheckReadable();
}

void ReadBrowserSettings() {
  TIniFile& file = SettingsStore();
  file.BeginUpdate();
  ReadOtherBrowsers(file);
  file.EndUpdate();
}

void WriteRuleLists(TIEWindowList& windowList, unsigned retryMs) {
  TIniFile& file = SettingsStore();
  file.SetRetryTime(retryMs);
  file.BeginUpdate();
  WriteSection(file, kExcludeSection, windowList.ExcludeList());
  WriteSection(file, kIncludeSection, windowList.IncludeList());
  WriteOtherBrowsers(file);
  file.EndUpdate();
}
