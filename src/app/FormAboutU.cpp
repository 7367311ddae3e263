#include "app/FormAboutU.h"
#include <algorithm>
#include "NimbrelVersion.h"
#include "app/RuleLists.h"
#include "app/Texts.h"
#include "ui/Application.h"

TFormAbout::TFormAbout(TComponent* owner) : TForm(owner) {
  // The frame, font and client size come first: the first control makes the form create its
  // window.
  SetName("FormAbout");
  SetBounds(210, 210, Width(), Height());  // no effect: the box is centred when shown
  SetBorderStyle(TBorderStyle::bsDialog);
  SetCaption(Texts().AboutCaption);
  SetClientSize(324, 108);
  SetPosition(TPosition::poScreenCenter);
  SetUiFont(*this, "ＭＳ Ｐゴシック");
  OnCreate = [this](TObject* s) { FormCreate(s); };

  Label1 = new TLabel(this, this);
  Label1->SetName("Label1");
  Label1->SetFont("Verdana", -27, ANSI_CHARSET);
  Label1->SetCaption(Texts().AboutLabel1);
  Label1->SetBounds(64, 8, 109, 32);

  PaintBox = new TPaintBox(this, this);
  PaintBox->SetName("PaintBox");
  PaintBox->SetBounds(16, 24, 32, 32);
  PaintBox->OnPaint = [this](TObject* s, HDC canvas) { PaintBoxPaint(s, canvas); };

  Button1 = new TButton(this, this);
  Button1->SetName("Button1");
  Button1->SetBounds(240, 56, 75, 25);
  Button1->SetCaption(Texts().AboutButton1);
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button1->SetTabOrder(0);

  LVersion = new TLabel(this, this);
  LVersion->SetName("LVersion");
  LVersion->SetCaption("Version");
  LVersion->SetBounds(64, 48, 63, 12);

  Label2 = new TLabel(this, this);
  Label2->SetName("Label2");
  Label2->SetCaption(Texts().AboutLabel2);
  Label2->SetBounds(64, 64, 166, 12);

  LSettings = new TLabel(this, this);
  LSettings->SetName("LSettings");
  LSettings->SetBounds(16, 88, 292, 12);

  FinishLoading();
}

TFormAbout::~TFormAbout() { BeforeDestruction(); }

void TFormAbout::FormCreate(TObject*) {
  LVersion->SetCaption(std::string(Texts().AboutLVersion) + NIMBREL_VERSION);
  LSettings->SetCaption(Texts().AboutLSettings + SettingsFileName());
  // The texts are as wide as the language and the font make them: the button keeps to the right
  // of those beside it, and the box widens for the button and for a long settings path rather
  // than cutting them off.
  auto rightOf = [&](TLabel* label) {
    RECT rect{};
    GetWindowRect(label->Handle(), &rect);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&rect), 2);
    return static_cast<int>(rect.right);
  };
  const int textsRight = std::max({rightOf(Label1), rightOf(LVersion), rightOf(Label2)});
  const int buttonLeft = std::max(Scaled(240), textsRight + Scaled(10));
  Button1->SetBounds(buttonLeft, Scaled(56), Scaled(75), Scaled(25));
  RECT client{};
  GetClientRect(Handle(), &client);
  const int width = std::max({static_cast<int>(client.right), buttonLeft + Scaled(75 + 9),
                              rightOf(LSettings) + Scaled(16)});
  if (width > client.right) SetClientSize(width, client.bottom);
}

void TFormAbout::PaintBoxPaint(TObject*, HDC canvas) {
  // 32 by 32 at 96 DPI, drawn from the icon's picture of the box's size.
  const int size = Scaled(32);
  TIconHandle icon(Application().NewIcon(size));
  DrawIconEx(canvas, 0, 0, icon ? icon.get() : Application().Icon(), size, size, 0, nullptr,
             DI_NORMAL);
}
