#pragma once

#include <string>

namespace morva::qt {

// Makes sure a Qt application object exists (the module creates one when its host has none)
// and installs the Qt screen services as the current ones.
void EnsureApplication();

}  // namespace morva::qt
