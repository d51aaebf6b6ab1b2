#pragma once

#include "platform/services.h"

namespace platform::win32 {

// Windows: BitBlt capture, SendInput, a low-level mouse hook, Toolhelp32 processes, Win32
// files and threads. Made once, never destroyed; the audio, the window and the
// restart are left to the caller.
Services services();

// Gives this process the AppUserModelID that the MSI's Start-menu shortcut carries, before
// its first window: the taskbar then shows every instance, a restarted one too, under one
// button, and a pinned shortcut stays the running program's. Without it Windows groups by
// the executable's path, which differs between an unpacked zip and an install. A failure
// (an older Windows, Wine) changes nothing else.
void setAppUserModelId(const wchar_t* id);

}  // namespace platform::win32
