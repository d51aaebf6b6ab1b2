#pragma once

#include "platform/services.h"

namespace platform::x11 {

// Linux with X11: one-pixel screen reads, XTEST input and a RECORD listener on the X server, /proc
// processes, POSIX files and threads. Made once, never destroyed; the audio, the
// window and the restart are left to the caller.
Services services();

}  // namespace platform::x11
