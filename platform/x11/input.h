#pragma once

#include "platform/input.h"

namespace platform::x11 {

// Synthetic input through XTEST, on the calling thread's own connection; every action is
// synced, so it has reached the server when the call returns.
class X11Input : public Input {
public:
    void moveTo(int x, int y) override;
    void pressLeft() override;
    void releaseLeft() override;
    void pressEscape() override;
};

}  // namespace platform::x11
