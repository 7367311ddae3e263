#pragma once
// The About box: the program's name in large letters, its icon, its version and a copyright
// line, the settings file in use, with one OK button. The About command creates one, shows it
// modally and releases it.
#include <windows.h>
#include "ui/Form.h"
#include "ui/StdCtrls.h"

class TFormAbout : public TForm {
public:
  explicit TFormAbout(TComponent* owner);
  ~TFormAbout() override;

  TLabel* Label1 = nullptr;
  TPaintBox* PaintBox = nullptr;
  TButton* Button1 = nullptr;
  TLabel* LVersion = nullptr;
  TLabel* Label2 = nullptr;
  // The settings file in use: beside the program or the per-user one.
  TLabel* LSettings = nullptr;

  void FormCreate(TObject* sender);
  void PaintBoxPaint(TObject* sender, HDC canvas);
};
