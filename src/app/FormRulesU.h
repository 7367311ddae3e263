#pragma once
// The rules window: both caption rule lists as they are in memory, each under its heading, its
// exact captions first and its patterns after them, each row with its kind and how many open
// windows it decides now; an edit box and buttons to add the text typed as a caption or as a
// pattern, and to remove the selected entries (the Delete key too). Every change is told to its
// owner through OnRulesChanged (the main window's RulesChanged), so the windows on the desktop and
// the main window's rows follow at once. A sizable tool window of the program that keeps its
// bounds; closing it (close box, 閉じる, Esc) only hides it.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "tracking/IEWindowList.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/StdCtrls.h"

class TLocationKeeper;

class TFormRules : public TForm {
public:
  // The rule lists are those of the window list that `windowList` gives, while it gives one.
  TFormRules(TComponent* owner, std::function<TIEWindowList*()> windowList);
  ~TFormRules() override;

  TLocationKeeper* LocationKeeper = nullptr;
  TLabel* LExclude = nullptr;
  TListView* ExcludeView = nullptr;
  TEdit* ExcludeEdit = nullptr;
  TButton* BAddExclude = nullptr;
  TButton* BDeleteExclude = nullptr;
  TLabel* LInclude = nullptr;
  TListView* IncludeView = nullptr;
  TEdit* IncludeEdit = nullptr;
  TButton* BAddInclude = nullptr;
  TButton* BDeleteInclude = nullptr;
  // Today's other browsers watched (OtherBrowsers.h).
  TCheckBox* COtherBrowsers = nullptr;
  TLabel* LMessage = nullptr;
  TButton* BClose = nullptr;
  // Each list's button that adds the text typed as a pattern (made after the others).
  TButton* BAddExcludePattern = nullptr;
  TButton* BAddIncludePattern = nullptr;

  void FormClose(TObject* sender, TCloseAction& action);
  void FormResize(TObject* sender);
  void ExcludeEditEnter(TObject* sender);
  void IncludeEditEnter(TObject* sender);
  void BAddExcludeClick(TObject* sender);
  void BAddIncludeClick(TObject* sender);
  void BAddExcludePatternClick(TObject* sender);
  void BAddIncludePatternClick(TObject* sender);
  // While the text typed has a wildcard, the message line says how many open windows it would
  // take as a pattern.
  void EditChange(TObject* sender);
  void BDeleteExcludeClick(TObject* sender);
  void BDeleteIncludeClick(TObject* sender);
  void ViewKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void ViewInfoTip(TObject* sender, TListItem item, std::string& tip);
  void BCloseClick(TObject* sender);
  void COtherBrowsersClick(TObject* sender);

  // A rule list has been changed here.
  TNotifyEvent OnRulesChanged;

  // The check box of today's other browsers has been turned over here (its new state in
  // OtherBrowsers() is for the owner to set: see TNimbrelWin::SetOtherBrowsers).
  std::function<void(bool watched)> OnOtherBrowsersChanged;

  // Brings both lists, and the check box, in line with the settings in memory. (Its bounds are
  // saved by the main window's end, with everything else.)
  void ShowRules();

private:
  // The main window's list while it is there.
  TIEWindowList* Windows() const;
  // The rule list a view shows first, and its patterns after it; none once the main window's
  // list has gone.
  TIECaptionList* RulesOf(const TListView* view) const;
  TIECaptionList* PatternsOf(const TListView* view) const;
  void AddRule(TEdit* edit, TListView* view, bool pattern);
  void DeleteSelected(TListView* view);
  // The view's rows, with how many of the settled windows' decisions each rule made.
  void ShowList(TListView* view, const std::vector<TIEWindowList::TDecision>& decisions);
  void Layout();

  void RulesChanged();

  std::function<TIEWindowList*()> windowList_;
};
