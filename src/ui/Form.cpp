// Placeholder so the layer links while the form is being written.
#include "ui/Form.h"
TForm::TForm(TComponent* owner) : TComponent(owner) {}
TForm::~TForm() = default;
void TForm::Show() {}
