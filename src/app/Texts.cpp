#include "app/Texts.h"
#include "ui/Form.h"
#include "ui/Language.h"

const TTexts kJapaneseTexts{
    .MainCaption = "Nimbrel",
    .PausedCaption = "Nimbrel (一時停止中)",
    .PausedTip = "一時停止中のため元に戻しています",
    .ApplicationTitle = "Nimbrel",
    .Hint = "Nimbrel",
    .PausedHint = "Nimbrel (一時停止中)",
    .TitleColumn = "タイトル",
    .LoadingRow = "読み込み中...",
    .UnmovableTip = "管理者として実行中のため動かせません",
    .TipPopup = "広告ポップアップ（ツールバーがありません）",
    .TipOrdinary = "普通のウィンドウ",
    .TipLoading = "ページを読み込み中です",
    .TipLetThroughByRule = "規則「%s」で通しています",
    .TipLetThroughByPattern = "パターン「%s」で通しています",
    .TipPushedByRule = "規則「%s」で遠ざけています",
    .TipPushedByPattern = "パターン「%s」で遠ざけています",

    .MShow = "表示(&S)",
    .MCloseAllAds = "すべての広告を閉じる(&C)",
    .MRules = "ルールの管理(&R)...",
    .MPause = "一時停止(&P)",
    .MLogon = "ログオン時に起動(&L)",
    .MHelp = "ヘルプ(&H)",
    .MSearchforHelpOn = "Readmeの表示(&H)",
    .MHomepage = "作者ホームページ(&W)",
    .MBugReport = "バグ報告(&B)",
    .MAbout = "バージョン情報(&A)...",
    .MExit = "終了(&X)",
    .ReadmeFile = "Readme.txt",
    .BugReportFile = "bugrep.html",
    .OpenFailed = "次のものを開けませんでした。\n\n%s",

    .RulesCaption = "ルールの管理",
    .RulesColumn = "キャプション",
    .RulesKindColumn = "種類",
    .RulesCountColumn = "今",
    .RulesLExclude = "通す広告ポップアップ(&P)",
    .RulesBAddExclude = "追加(&A)",
    .RulesBDeleteExclude = "削除(&L)",
    .RulesLInclude = "いつも遠ざける普通のウィンドウ(&W)",
    .RulesBAddInclude = "追加(&D)",
    .RulesBDeleteInclude = "削除(&T)",
    .RulesBClose = "閉じる(&C)",
    .RulesOtherBrowsers = "ほかのブラウザも対象にする(&O)",
    .RulesEmptyCaption = "キャプションを入力してください。",
    .RulesDuplicateCaption = "同じキャプションがすでに一覧にあります。",
    .RulesNothingSelected = "削除するキャプションを選んでください。",
    .RulesKindCaption = "キャプション",
    .RulesKindPattern = "パターン",
    .RulesDecidesNow = "%s 個",
    .RulesBAddExcludePattern = "パターン追加(&R)",
    .RulesBAddIncludePattern = "パターン追加(&N)",
    .RulesPatternTakes = "パターンとして、開いているウィンドウ %s 個に当てはまります。",
    .RulesPatternTakesEveryPopup =
        "このパターンはどのキャプションにも当てはまり、広告ポップアップをすべて通してしまうため"
        "追加しません。",
    .RulesPatternTakesEveryWindow =
        "このパターンはどのキャプションにも当てはまり、普通のウィンドウをすべて遠ざけてしまう"
        "ため追加しません。",
    .RulesDuplicatePattern = "同じパターンがすでに一覧にあります。",

    .AboutCaption = "バージョン情報",
    .AboutLabel1 = "Nimbrel",
    .AboutLVersion = "Version ",
    .AboutLabel2 = "Copyright (C) Nimbrel developers",
    .AboutLSettings = "設定ファイル: ",
    .AboutButton1 = "OK",

    .AlreadyRunning = "Nimbrelはすでに起動しています。",
    .AlreadyRunningCaption = "Nimbrel",
    .BadCommandLine =
        "コマンドラインを理解できません。使えるのは次のどれか一つです:\n\n"
        "/show\tウィンドウを表示する\n/rules\tルールの管理を開く\n"
        "/pause\t一時停止する\n/resume\t一時停止をやめる\n/exit\t終了する",

    .ExitSaveFailed =
        "%s。\n\n設定を保存できませんでした。[再試行] でもう一度保存します。"
        "[キャンセル] で終了すると、保存されていないルールとウィンドウの位置は"
        "失われます。",
    .SettingsReencoded =
        "%s を UTF-16 で保存し直しました。元の文字コードで読めなかった行は、"
        "読み取れたとおりの文字で書いています。",
};

const TTexts kEnglishTexts{
    .MainCaption = "Nimbrel",
    .PausedCaption = "Nimbrel (paused)",
    .PausedTip = "Back on screen while Nimbrel is paused",
    .ApplicationTitle = "Nimbrel",
    .Hint = "Nimbrel",
    .PausedHint = "Nimbrel (paused)",
    .TitleColumn = "Title",
    .LoadingRow = "Loading...",
    .UnmovableTip = "Runs as administrator: cannot be moved",
    .TipPopup = "An ad pop-up (it has no toolbar)",
    .TipOrdinary = "An ordinary window",
    .TipLoading = "The page is still loading",
    .TipLetThroughByRule = "Let through by the rule \"%s\"",
    .TipLetThroughByPattern = "Let through by the pattern \"%s\"",
    .TipPushedByRule = "Pushed away by the rule \"%s\"",
    .TipPushedByPattern = "Pushed away by the pattern \"%s\"",

    .MShow = "&Show",
    .MCloseAllAds = "&Close all ads",
    .MRules = "Manage &rules...",
    .MPause = "&Pause",
    .MLogon = "&Launch at sign-in",
    .MHelp = "&Help",
    .MSearchforHelpOn = "&Help (Readme)",
    .MHomepage = "&Web site",
    .MBugReport = "&Bug report",
    .MAbout = "&About Nimbrel...",
    .MExit = "E&xit",
    .ReadmeFile = "Readme-en.txt",
    .BugReportFile = "bugrep-en.html",
    .OpenFailed = "This could not be opened:\n\n%s",

    .RulesCaption = "Manage rules",
    .RulesColumn = "Caption",
    .RulesKindColumn = "Kind",
    .RulesCountColumn = "Now",
    .RulesLExclude = "Ad &pop-ups let through",
    .RulesBAddExclude = "&Add",
    .RulesBDeleteExclude = "De&lete",
    .RulesLInclude = "Ordinary &windows always pushed away",
    .RulesBAddInclude = "A&dd",
    .RulesBDeleteInclude = "Dele&te",
    .RulesBClose = "&Close",
    .RulesOtherBrowsers = "Also watch &other browsers",
    .RulesEmptyCaption = "Type a caption.",
    .RulesDuplicateCaption = "That caption is already in the list.",
    .RulesNothingSelected = "Select the captions to delete.",
    .RulesKindCaption = "caption",
    .RulesKindPattern = "pattern",
    .RulesDecidesNow = "%s open",
    .RulesBAddExcludePattern = "Add patte&rn",
    .RulesBAddIncludePattern = "Add patter&n",
    .RulesPatternTakes = "As a pattern this takes %s open windows.",
    .RulesPatternTakesEveryPopup =
        "This pattern matches every caption: it would let every ad pop-up through, so it is not "
        "added.",
    .RulesPatternTakesEveryWindow =
        "This pattern matches every caption: it would push every ordinary window away, so it is "
        "not added.",
    .RulesDuplicatePattern = "That pattern is already in the list.",

    .AboutCaption = "About Nimbrel",
    .AboutLabel1 = "Nimbrel",
    .AboutLVersion = "Version ",
    .AboutLabel2 = "Copyright (C) Nimbrel developers",
    .AboutLSettings = "Settings file: ",
    .AboutButton1 = "OK",

    .AlreadyRunning = "Nimbrel is already running.",
    .AlreadyRunningCaption = "Nimbrel",
    .BadCommandLine =
        "The command line is not understood. It may be one of:\n\n"
        "/show\tshow the window\n/rules\topen Manage rules\n"
        "/pause\tpause\n/resume\tresume after a pause\n/exit\texit",

    .ExitSaveFailed =
        "%s.\n\nThe settings were not saved. Retry saves them again. Cancel ends "
        "the program, and the rules and window positions not yet saved are lost.",
    .SettingsReencoded =
        "%s was saved again in UTF-16. Lines that could not be read in its former "
        "encoding were written as they read.",
};

// The language is asked for at each call; whatever is not Japanese gets the English table.
const TTexts& Texts() {
  return UiLanguage() == TLanguage::Japanese ? kJapaneseTexts : kEnglishTexts;
}

void SetUiFont(TForm& form, const char* japaneseFace) {
  // The negative height measures the characters without internal leading: 12 pixels at 96 dpi are
  // 12 * 72 / 96 = 9 points. In English the face passed in is ignored.
  if (UiLanguage() == TLanguage::Japanese)
    form.SetFont(japaneseFace, -12, SHIFTJIS_CHARSET);
  else
    form.SetMessageFont();
}
