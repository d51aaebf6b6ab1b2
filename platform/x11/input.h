#pragma once

#include "platform/input.h"

namespace platform::x11 {

// Synthetic input through XTEST, on the calling thread's own connection; every action is
// synced, so it has reached the server when the call returns. A press or release goes with
// its move in one flush, and comes from XTEST's own pointer with the point in it, so that it
// lands there whatever moved the pointer in between.
class X11Input : public Input {
public:
    void moveTo(int x, int y) override;
    void pressLeftAt(int x, int y) override;
    void releaseLeftAt(int x, int y) override;
    void pressEscape() override;
    bool buttonHeld() override;
    // Nothing while the pointer is on another X screen of the display.
    std::optional<Point> pointerPosition() override;
    // The move and both pairs in one flush; the server itself leaves the gap before the
    // second pair's move (XTEST's delay), so that the presses carry different server times.
    void doubleClick(int x, int y) override;
    // The window manager's active window (_NET_ACTIVE_WINDOW), or the input focus where no
    // window manager names one. Given back by XSetInputFocus with a server time later than the
    // click's, so that a focus change made late for the click loses to it, and through the
    // window manager as a tool asks for it (source indication 2, which it honours at once). A
    // window that went away or was hidden meanwhile is left alone.
    WindowHandle keyboardOwnerApartFrom(int x, int y) override;
    KeyboardBack giveKeyboardBack(WindowHandle owner) override;
    // Wakes at a change of the window manager's active window (PropertyNotify on the root), or
    // where none names one at the focus leaving the window that has it (FocusOut). The events
    // are asked for only during the wait and the ones left are taken off the queue after it.
    void waitForKeyboardChange(double seconds) override;
    // Reaches: X lets every client's synthetic presses reach every window alike (no window of
    // the display is shielded by the rights its program runs with).
    PressReach whetherPressesReach(int x, int y) override;
};

}  // namespace platform::x11
