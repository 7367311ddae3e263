#pragma once
// Every text the program shows, one table per language: Japanese when the user's UI language is
// Japanese, English otherwise (ui/Language.h decides). The Japanese table is exactly the
// program's Japanese text; the English one keeps every menu item's accelerator letter. Fields are
// named after where the text appears (menu items and controls by their component names). Texts
// are UTF-8; a pattern's "%s" is filled in by FormatMessageText (ui/Exceptions.h). Error texts
// end without a full stop: the error box adds it.
struct TTexts {
  // The main window (TNimbrelWin): its caption, the application's title (the caption of the
  // error boxes), the notification-area icon's tips, the list's column header, a loading row's
  // text, and a row's tip for a window the program cannot move.
  const char* MainCaption;
  // The main window's caption while paused, and the line a row's tip adds for a window that is
  // back on screen only because of the pause.
  const char* PausedCaption;
  const char* PausedTip;
  const char* ApplicationTitle;
  const char* Hint;
  const char* PausedHint;
  const char* TitleColumn;
  const char* LoadingRow;
  const char* UnmovableTip;

  // The second line of a row's tip: why the window is treated as it is (%s: the rule or pattern).
  const char* TipPopup;
  const char* TipOrdinary;
  const char* TipLoading;
  const char* TipLetThroughByRule;
  const char* TipLetThroughByPattern;
  const char* TipPushedByRule;
  const char* TipPushedByPattern;

  // The notification-area menu; MSearchforHelpOn to MAbout are in the MHelp submenu.
  const char* MShow;
  const char* MCloseAllAds;
  const char* MRules;
  const char* MPause;
  const char* MLogon;
  const char* MHelp;
  const char* MSearchforHelpOn;
  const char* MHomepage;
  const char* MBugReport;
  const char* MAbout;
  const char* MExit;
  // The Readme that MSearchforHelpOn opens and the page that MBugReport opens, beside the
  // executable.
  const char* ReadmeFile;
  const char* BugReportFile;
  // The box of a document or page that could not be opened; %s: its path or address (the
  // system's reason follows on a line of its own).
  const char* OpenFailed;

  // The rules window (TFormRules): caption, the lists' column header, the headings, the buttons
  // (each heading and button with its own accelerator letter), and its three messages about the
  // caption typed.
  const char* RulesCaption;
  const char* RulesColumn;
  const char* RulesKindColumn;
  const char* RulesCountColumn;
  const char* RulesLExclude;
  const char* RulesBAddExclude;
  const char* RulesBDeleteExclude;
  const char* RulesLInclude;
  const char* RulesBAddInclude;
  const char* RulesBDeleteInclude;
  const char* RulesBClose;
  const char* RulesOtherBrowsers;
  const char* RulesEmptyCaption;
  const char* RulesDuplicateCaption;
  const char* RulesNothingSelected;
  // A rule's kind and how many open windows it decides now (the lists' second and third columns),
  // the buttons that add a pattern, and the messages about a pattern typed.
  const char* RulesKindCaption;
  const char* RulesKindPattern;
  const char* RulesDecidesNow;
  const char* RulesBAddExcludePattern;
  const char* RulesBAddIncludePattern;
  const char* RulesPatternTakes;
  const char* RulesPatternTakesEveryPopup;
  const char* RulesPatternTakesEveryWindow;
  const char* RulesDuplicatePattern;

  // The About box (TFormAbout): caption, the program's name (Label1), the version label's text
  // before the version number (LVersion), the copyright line (Label2), the settings label's text
  // before the settings file's full path (LSettings), the OK button (Button1).
  const char* AboutCaption;
  const char* AboutLabel1;
  const char* AboutLVersion;
  const char* AboutLabel2;
  const char* AboutLSettings;
  const char* AboutButton1;

  // The box a second copy of the program shows before it ends: its text and caption.
  const char* AlreadyRunning;
  const char* AlreadyRunningCaption;
  // The box of a command line that is not one of the program's commands.
  const char* BadCommandLine;

  // The box of a save at the end of the run that failed (MB_RETRYCANCEL); %s: the file's full path
  // with what failed and the system's reason.
  const char* ExitSaveFailed;
  // The note shown once when a save had to change the settings file's encoding and wrote lines
  // whose bytes were no text of the old one as they read; %s: the file's full path.
  const char* SettingsReencoded;
};

extern const TTexts kJapaneseTexts, kEnglishTexts;

// The table of UiLanguage().
const TTexts& Texts();

class TForm;
// The form's font in the user's language: the named Japanese face at 9 points for Japanese, the
// system's message font for English.
void SetUiFont(TForm& form, const char* japaneseFace);
