#pragma once
// The settings file of the caption rule lists, "Nimbrel.ini", sections "ExcludeList" and
// "IncludeList", one key "Caption<i>" per entry in list order, and their patterns, sections
// "ExcludePatterns" and "IncludePatterns", one key "Pattern<i>" per pattern in list order (in
// sections of their own, so that an earlier version, which rewrites only its two lists, keeps
// them). It lies beside the executable
// when the program may keep it there (portable use), else in the user's application-data folder.
// Both lists are written together, in one replacement of the file.
#include <array>
#include <functional>
#include <string>

class TIEWindowList;

// The settings file in use for this run, chosen at its first use (ChooseSettingsFile).
std::string SettingsFileName();
// The two places: beside the executable, and "%APPDATA%\Nimbrel\Nimbrel.ini".
std::string PortableSettingsFileName();
std::string PerUserSettingsFileName();
// Chooses the settings file of this run: the one beside the executable when it can be kept
// there, else the per-user one (its folder created). A per-user file that does not exist yet is
// made first, as a byte-for-byte copy of the file beside the executable; where that copy cannot
// be made, the file beside the executable stays the one in use. Temporary files that a process
// ended while writing left beside either file are dealt with first
// (TDurableFile::RecoverTemporaryFile: a complete one whose file is missing takes its place, any
// other is removed).
void ChooseSettingsFile();
// Whether settings can be kept at that path (a link: at its target): the path is no directory, an
// existing file is not marked read-only and can be written, and the folder takes a new file (the
// replacement of the file is made there).
// Replaceable by tests.
std::function<bool(const std::string& path)>& CanKeepSettingsAt();

class TIniFile;
// The one store of the settings file in use, shared by the rule lists and the windows' placement
// keepers, so that what the end of a run saves goes into the file in one update (one replacement).
TIniFile& SettingsStore();

// Fills the rule lists and the pattern lists (expected empty) from the settings file. A missing
// file or section gives empty lists. A file that exists but cannot be read whole leaves them empty
// and raises EIniFileException "<path> を読み込めません (<the system's message>)"; WriteRuleLists
// then raises the same error, and leaves the file as it is, for as long as it cannot be read.
void ReadRuleLists(TIEWindowList& windowList);

// ReadRuleLists, then ReadBrowserSettings, from one reading of the file (both within one update
// of the store): at start and whenever the file has been changed outside. Raises as
// ReadRuleLists does, before the browsers' settings are read.
void ReadSettingsFile(TIEWindowList& windowList);

class TIECaptionList;
// The four rule lists of a window list, in the order of their sections in the file: the captions
// let through, the captions pushed away, then the patterns of each.
std::array<TIECaptionList*, 4> RuleListsOf(TIEWindowList& windowList);

// Reads the settings of today's other browsers (OtherBrowsers.h): [Options] OtherBrowsers, off
// when "0" (a file without it leaves them watched), and the programs of [Browsers] (Program0,
// Program1, ...), the defaults when it names none. A file that cannot be read changes nothing.
// Read at start and whenever the file has been changed outside.
void ReadBrowserSettings();

// Writes the rule lists and the pattern lists, each where it stands in the file and only where it
// changed, and the option of today's other browsers (its key only while they are not watched;
// [Browsers] is never written), in one
// replacement of the file (at the end of the store's update, when one is open). Entries added or
// removed in the file outside since it was read are taken in, by the file and by the lists (true
// when that changed the lists). A step that another program's hold refuses is tried again for up
// to retryMs in all. A write that fails raises EIniFileException "<path> に書き込めません"; the
// file is then left as it was.
bool WriteRuleLists(TIEWindowList& windowList, unsigned retryMs = 2000);

// The value written for a caption: its rule form (control characters as blanks, so that it
// stays on its line). The profile functions' reading rule strips blanks and one enclosing pair of
// quotation marks from a value, so a caption that would lose either is enclosed in one more pair
// of double quotation marks.
std::string ProfileValueFor(const std::string& caption);
