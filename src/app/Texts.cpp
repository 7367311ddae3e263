#include "app/Texts.h"
#include "ui/Form.h"
#include "ui/Language.h"

const TTexts kJapaneseTexts{
    .MainCaption = "Nimbrel",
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

    .RulesCaption = "ルールの管理",
    .RulesColumn = "キャプション",
    .RulesLExclude = "通す広告ポップアップ（ExcludeList）",
    .RulesBAddExclude = "追加",
    .RulesBDeleteExclude = "削除",
    .RulesLInclude = "いつも遠ざける普通のウィンドウ（IncludeList）",
    .RulesBAddInclude = "追加",
    .RulesBDeleteInclude = "削除",
    .RulesBClose = "閉じる",
    .RulesOtherBrowsers = "ほかのブラウザも対象にする(&O)",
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

    .ExitSaveFailed =
        "%s。\n\n設定を保存できませんでした。[再試行] でもう一度保存します。"
        "[キャンセル] で終了すると、保存されていないルールとウィンドウの位置は"
        "失われます。",
};

const TTexts kEnglishTexts{
    .MainCaption = "Nimbrel",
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

    .RulesCaption = "Manage rules",
    .RulesColumn = "Caption",
    .RulesLExclude = "Ad pop-ups let through (ExcludeList)",
    .RulesBAddExclude = "Add",
    .RulesBDeleteExclude = "Delete",
    .RulesLInclude = "Ordinary windows always pushed away (IncludeList)",
    .RulesBAddInclude = "Add",
    .RulesBDeleteInclude = "Delete",
    .RulesBClose = "Close",
    .RulesOtherBrowsers = "Also watch &other browsers",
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
