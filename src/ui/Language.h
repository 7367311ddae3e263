#pragma once
// The language of the user interface, and the component layer's own message texts in it.
// Japanese when the user's UI language is Japanese, English otherwise. Every text is UTF-8; a
// pattern's "%s" is filled in by FormatMessageText (ui/Exceptions.h), one argument per call, the
// first "%s" first.
#include <optional>

enum class TLanguage { Japanese, English };

// The user's UI language (GetUserDefaultUILanguage), decided at the first call and kept for the
// run; a language forced by SetUiLanguage comes first.
TLanguage UiLanguage();
// Forces the language of UiLanguage, for tests; nullopt goes back to the user's.
void SetUiLanguage(std::optional<TLanguage> language);

// The texts of the errors that the component layer and the window tracking raise. They reach the
// user through TApplication::HandleException, which adds the full stop: no text ends with one.
struct TUiTexts {
  // A component whose owner must be a form, given another owner.
  const char* InvalidCast;
  // A form's window that CreateWindowEx refused.
  const char* WindowNotCreated;
  // An error that carries no message of its own.
  const char* UnknownError;
  // A string list's or a list view's index out of range; %s: the index.
  const char* ListIndexOutOfBounds;
  // A list view's window that could not be created.
  const char* ListViewNotCreated;
  // A row that the list view refused to insert.
  const char* ListRowNotAdded;
  // The INI store's file that cannot be written; %s: the file's full path.
  const char* IniFileNotWritable;
  // The INI store's file that exists but cannot be read whole; the first %s: the file's full
  // path, the second: the system's message (two FormatMessageText calls, in that order).
  const char* IniFileNotReadable;
  // The registry store's subkey that could not be created or opened; %s: the subkey.
  const char* RegistryKeyNotCreated;
  // A registry value that could not be read; %s: the value's name.
  const char* RegistryValueNotRead;
  // A registry value of a type that the read does not take; %s: the value's name.
  const char* RegistryValueBadType;
  // A registry value that could not be written; %s: the value's name.
  const char* RegistryValueNotWritten;
  // A registry value that could not be deleted; %s: the value's name.
  const char* RegistryValueNotDeleted;
  // The tracked window list's index out of range; the first %s: the index, the second: the
  // list's count (two FormatMessageText calls, in that order).
  const char* WindowListIndexOutOfBounds;
};

// Japanese: the texts as they have always been. English: plain, in the style of Windows' own.
extern const TUiTexts kJapaneseUiTexts, kEnglishUiTexts;

// The table of UiLanguage().
const TUiTexts& UiTexts();
