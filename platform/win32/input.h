#pragma once

#include <windows.h>

#include "platform/input.h"

namespace platform::win32 {

// Pointer moves with SetCursorPos (while a low-level mouse hook exists, moves sent with
// SendInput may not reach the real pointer); clicks and keys with SendInput, each press and
// release in one entry with an absolute move to its point. SendInput
// cannot tell when a window of higher integrity blocks the input.
class Win32Input : public Input {
public:
    void moveTo(int x, int y) override;
    void pressLeftAt(int x, int y) override;
    void releaseLeftAt(int x, int y) override;
    void pressEscape() override;
    bool buttonHeld() override;
};

// The SendInput entry of a press or release (MOUSEEVENTF_LEFTDOWN or _LEFTUP) at a screen point.
INPUT mouseAt(int x, int y, DWORD button);

}  // namespace platform::win32
