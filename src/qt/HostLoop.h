#pragma once

#include <functional>
#include <string>

namespace morva::qt {

// What the host stand-in needs from the event loop, without including Qt.

// Keeps Qt's start-up notices that ask nothing of the user (no XDG_RUNTIME_DIR, size hints an
// offscreen platform ignores) off the terminal; every other message is passed on. Call before
// the application object exists.
void QuietStartupNoise();
// Calls `onReadable` on the loop's thread whenever the descriptor has data.
void WatchForHost(int fd, std::function<void()> onReadable);
// Calls `tick` every `ms` milliseconds until it returns true.
void RepeatUntil(int ms, std::function<bool()> tick);
// Closes every top-level window as its close button would.
void CloseAllWindows();
// Ends the session as a signal asks: closes every window, a notice included, and opens none
// after; RunEventLoop then returns at once.
void RequestQuit();
// Runs the loop until the last window closes.
int RunEventLoop();
// The caption of the first visible titled window; empty while none is visible.
std::string VisibleWindowTitle();
// A warning box with `title` and `text`, waiting for its OK, when there is a screen to show it
// on (offscreen nobody would see it: nothing is shown).
void ShowWarningWindow(const std::string& title, const std::string& text);
// Whether the windows are shown offscreen (no display) rather than on a screen.
bool Offscreen();

// Gives the first visible titled window that size; false while none is visible.
bool ResizeVisibleWindow(int width, int height);

enum class Screenshot { NoWindowYet, Saved, Failed };
// Writes a PNG of the first visible titled window with its caption drawn above it (an
// offscreen window has no frame); Failed when the file cannot be written.
Screenshot SaveScreenshot(const std::string& path);

}  // namespace morva::qt
