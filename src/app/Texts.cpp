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
    .RulesLExclude = "通す広告ポップアップ(&P)",
    .RulesBAddExclude = "追加(&A)",
    .RulesBDeleteExclude = "削除(&L)",
    .RulesLInclude = "いつも遠ざける普通のウィンドウ(&W)",
    .RulesBAddInclude = "追加(&D)",
    .RulesBDeleteInclude = "削除(&T)",
    .RulesBClose = "閉じる(&C)",
    .RulesEmptyCaption = "キャプションを入力してください。",
    .RulesDuplicateCaption = "同じキャプションがすでに一覧にあります。",
    .RulesNothingSelected = "削除するキャプションを選んでください。",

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
    .RulesLExclude = "Ad &pop-ups let through",
    .RulesBAddExclude = "&Add",
    .RulesBDeleteExclude = "De&lete",
    .RulesLInclude = "Ordinary &windows always pushed away",
    .RulesBAddInclude = "A&dd",
    .RulesBDeleteInclude = "Dele&te",
    .RulesBClose = "&Close",
    .RulesEmptyCaption = "Type a caption.",
    .RulesDuplicateCaption = "That caption is already in the list.",
    .RulesNothingSelected = "Select the captions to delete.",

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
};

const TTexts& Texts() {
  return UiLanguage() == TLanguage::Japanese ? kJapaneseTexts : kEnglishTexts;
}

void SetUiFont(TForm& form, const char* japaneseFace) {
  if (UiLanguage() == TLanguage::Japanese)
    form.SetFont(japaneseFace, -12, SHIFTJIS_CHARSET);
  else
    form.SetMessageFont();
}
