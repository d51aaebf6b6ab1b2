#pragma once

#include "platform/services.h"

namespace platform::win32 {

// Windows: BitBlt capture, SendInput, a low-level mouse hook, Toolhelp32 processes, Win32
// files and threads. Made once, never destroyed; the audio, the window and the
// restart are left to the caller.
Services services();

}  // namespace platform::win32
