#pragma once

namespace morva::serial {

// Sets a speed termios has no constant for (14400 ...) through the kernel's termios2; false
// when the device refuses it.
bool SetCustomSpeed(int fd, int baud);

}  // namespace morva::serial
