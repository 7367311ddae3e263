#include "app/RuleLists.h"
#include "tracking/IEWindow.h"
#include "ui/IniFiles.h"
#include "ui/Paths.h"
#include "ui/StringList.h"

namespace {
const char kExcludeSection[] = "ExcludeList";
const char kIncludeSection[] = "IncludeList";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// One entry per distinct key name (letter case ignored) whose value is not empty, at the
// position where the name first occurs.
void ReadSection(TIniFile& file, const std::string& section, TStringList& list) {
  TStringList keys;
  file.ReadSection(section, keys);
  TStringList seen;
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string& key = keys.Strings(i);
    if (seen.IndexOf(key) >= 0) continue;
    seen.Add(key);
    const std::string value = file.ReadString(section, key, "");
    if (!value.empty()) list.Add(value);
  }
}

void WriteSection(TIniFile& file, const std::string& section, const TStringList& list) {
  file.EraseSection(section);
  for (int i = 0; i < list.Count(); ++i)
    file.WriteString(section, "Caption" + std::to_string(i), ProfileValueFor(list.Strings(i)));
}
}  // namespace

std::string SettingsFileName() { return ExecutableDirectory() + "Nimbrel.ini"; }

std::string ProfileValueFor(const std::string& caption) {
  if (caption.empty()) return caption;
  const bool edgeBlank = IsBlank(caption.front()) || IsBlank(caption.back());
  const bool edgeQuote = IsQuote(caption.front()) || IsQuote(caption.back());
  return edgeBlank || edgeQuote ? "\"" + caption + "\"" : caption;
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
