#pragma once

#include <functional>
#include <string>

namespace morva::qt {

// What the host stand-in needs from the event loop, without including Qt.

// Calls `onReadable` on the loop's thread whenever the descriptor has data.
void WatchForHost(int fd, std::function<void()> onReadable);
// Calls `tick` every `ms` milliseconds until it returns true.
void RepeatUntil(int ms, std::function<bool()> tick);
// Closes every top-level window as its close button would.
void CloseAllWindows();
// Runs the loop until the last window closes.
int RunEventLoop();
// Writes a PNG of the first visible titled window with its caption drawn above it (an
// offscreen window has no frame); false while none is visible.
bool SaveScreenshot(const std::string& path);

}  // namespace morva::qt
