#pragma once

#include <string>

namespace morva::qt {

// Makes sure a Qt application object exists (the module creates one when its host has none)
// and installs the Qt screen services as the current ones.
void EnsureApplication();

// Runs the event loop until the last window closes.
int RunEventLoop();

// Writes a PNG of the first visible screen, with its caption drawn above it as the window
// frame would show it; false when no screen is visible yet.
bool SaveScreenshot(const std::string& path);

// Closes every open screen as its exit button would (used on SIGTERM/SIGINT).
void CloseAllScreens();

}  // namespace morva::qt
