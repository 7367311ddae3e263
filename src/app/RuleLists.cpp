#include "app/RuleLists.h"
#include <string>
#include <unordered_set>
#include "tracking/IEWindow.h"
#include "ui/IniFiles.h"
#include "ui/Paths.h"
#include "ui/StringList.h"

namespace {
const char kExcludeSection[] = "ExcludeList";
const char kIncludeSection[] = "IncludeList";

bool IsQuote(char c) { return c == '"' || c == '\''; }

// A key name in the form in which the profile functions compare names: letter case ignored.
std::wstring FoldedName(const std::string& name) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring folded(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), folded.data(), length);
  CharLowerBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// One entry per distinct key name (letter case ignored) whose value is not empty, at the
// position where the name first occurs. The first line of a name is the one the profile
// functions give for it, also when it has no "=" (then it has no value).
void ReadSection(TIniFile& file, const char* section, TIECaptionList& list) {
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

// The section is erased (every copy of it) and made anew at the end of the file in one write.
void WriteSection(TIniFile& file, const char* section, const TIECaptionList& list) {
  file.EraseSection(section);
  TStringList lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.Add("Caption" + std::to_string(i) + "=" + ProfileValueFor(list.Strings(i)));
  file.WriteSectionValues(section, lines);
}
}  // namespace

std::string SettingsFileName() { return ExecutableDirectory() + "Nimbrel.ini"; }

std::string ProfileValueFor(const std::string& caption) {
  const std::string value = TIECaptionList::RuleForm(caption);
  if (value.empty()) return value;
  // The rule form has no control characters, so a blank is a space.
  const bool edgeBlank = value.front() == ' ' || value.back() == ' ';
  const bool edgeQuote = IsQuote(value.front()) || IsQuote(value.back());
  return edgeBlank || edgeQuote ? "\"" + value + "\"" : value;
}

void ReadRuleLists(TIEWindowList& windowList) {
  TIniFile file(SettingsFileName());
  ReadSection(file, kExcludeSection, windowList.ExcludeList());
  ReadSection(file, kIncludeSection, windowList.IncludeList());
}

void WriteRuleLists(TIEWindowList& windowList) {
  TIniFile file(SettingsFileName());
  WriteSection(file, kExcludeSection, windowList.ExcludeList());
  WriteSection(file, kIncludeSection, windowList.IncludeList());
}
