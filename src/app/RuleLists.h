#pragma once
// The settings file of the caption rule lists: "Nimbrel.ini" beside the executable, sections
// "ExcludeList" and "IncludeList", one key "Caption<i>" per entry in list order. Each section is
// read and written in one call, so a list of any length costs time in proportion to its size.
#include <string>

class TIEWindowList;

// The settings file's full path, worked out afresh for each use.
std::string SettingsFileName();

// Fills both rule lists (expected empty) from the settings file. A missing file or section gives
// empty lists; nothing is reported.
void ReadRuleLists(TIEWindowList& windowList);

// Writes both rule lists whole. A write that fails raises EIniFileException
// "<path> に書き込めません"; nothing more is written then.
void WriteRuleLists(TIEWindowList& windowList);

// The value written for a caption: its rule form (control characters as blanks, so that it
// stays on its line). The profile functions strip blanks and one enclosing pair of quotation
// marks when they read a value, so a caption that would lose either is enclosed in one more pair
// of double quotation marks.
std::string ProfileValueFor(const std::string& caption);
