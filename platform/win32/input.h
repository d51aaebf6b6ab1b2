#pragma once

#include "platform/input.h"

namespace platform::win32 {

// Pointer moves with SetCursorPos (while a low-level mouse hook exists, moves sent with
// SendInput may not reach the real pointer); clicks and keys with SendInput. SendInput
// cannot tell when a window of higher integrity blocks the input.
class Win32Input : public Input {
public:
    void moveTo(int x, int y) override;
    void pressLeft() override;
    void releaseLeft() override;
    void pressEscape() override;
};

}  // namespace platform::win32
