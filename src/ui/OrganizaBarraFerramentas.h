#pragma once

namespace morva::forms {
class TControl;
}

namespace morva::ui {

// Lays out the visible controls of a tool bar by their Tag (0, 1, 2 ...): each goes to the
// left position reached so far; hidden controls and missing tags take no room; tags that are
// negative or not below the number of controls keep their place.
void OrganizaBarraFerramentas(forms::TControl& toolBar);

}  // namespace morva::ui
