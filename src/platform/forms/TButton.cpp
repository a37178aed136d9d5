/*
 * Runs OnClick first, then closes the form if modalResult is nonzero by then.
 */
#include "platform/forms/TButton.h"

#include "platform/forms/TForm.h"

namespace morva::forms {

void TButton::Click() {
  if (!Showing()) return;
  TControl::Click();
  if (modalResult != 0) {
    if (TForm* f = Form()) {
      f->modalResult = modalResult;
      f->Close();
    }
  }
}

}  // namespace morva::forms
