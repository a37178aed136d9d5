#include "ui/OrganizaBarraFerramentas.h"

#include "platform/forms/TControl.h"

namespace morva::ui {

void OrganizaBarraFerramentas(forms::TControl& toolBar) {
  const auto& controls = toolBar.Children();
  const int n = static_cast<int>(controls.size());
  int x = 0;
  for (int t = 0; t < n; ++t) {
    for (forms::TControl* c : controls) {
      if (c->tag != t) continue;
      if (c->visible) {
        c->left = x;
        x += c->width;
      }
      break;
    }
  }
}

}  // namespace morva::ui
