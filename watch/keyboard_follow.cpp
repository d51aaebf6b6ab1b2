#include "watch/keyboard_follow.h"

#include <algorithm>
#include <optional>

#include "calibration/shell.h"
#include "platform/services.h"

namespace watch {
namespace {

// How often a follow looks at the agent's mouse while it waits for the keyboard to move, in
// seconds: a frame of a 60 Hz display.
constexpr double kFollowLookSeconds = 1.0 / 60;

struct Follow {
    platform::WindowHandle owner = 0;
    int buttonX = 0;
    int buttonY = 0;
    platform::Point pointer;
    double until = 0;
    // Whether the buttons have been seen up since the double-click, and the pointer where the
    // watch put it: a window manager may hold the pointer at a press until it has looked at
    // it, and until then the watch's own presses and moves are still on their way.
    bool buttonsSeenUp = false;
    bool pointerSeen = false;
};

// The open follow; the monitor thread alone reads and writes it.
std::optional<Follow> follow;

// A button pressed, or the pointer moved from where the watch put it, once the watch's own
// input has arrived.
bool theAgentActed(Follow& open) {
    const bool held = platform::input().buttonHeld();
    if (held && open.buttonsSeenUp) return true;
    open.buttonsSeenUp = open.buttonsSeenUp || !held;
    const std::optional<platform::Point> pointer = platform::input().pointerPosition();
    if (!pointer) return false;
    if (*pointer == open.pointer) open.pointerSeen = true;
    return *pointer != open.pointer && open.pointerSeen;
}

// Whether the console has said that the keyboard stayed with the dialer, and no give-back
// has worked since.
bool keyboardStayedSaid = false;

// Gives the keyboard back to the window that had it before the double-click and looks what
// became of it. When the system refused and the dialer's window still has it (not a window the
// agent went to meanwhile), the agent's next keys go to the dialer: says so once, and again only
// after a give-back has worked in between. Gives whether to stop following: the window is gone
// or hidden, or the system refused, where asking again would only flash the agent's taskbar
// button at every look.
bool givingBackEnds(const Follow& open) {
    const platform::KeyboardBack back = platform::input().giveKeyboardBack(open.owner);
    if (back == platform::KeyboardBack::Given) keyboardStayedSaid = false;
    if (back != platform::KeyboardBack::Refused) return back == platform::KeyboardBack::LeftAlone;
    if (!keyboardStayedSaid && platform::input().keyboardOwnerApartFrom(open.buttonX, open.buttonY) == 0) {
        calibration::window().log("The keyboard stayed with the dialer after the double-click: Windows did not let "
                               "Clerivo give it back to the window you were typing in",
                               "warning");
        keyboardStayedSaid = true;
    }
    return true;
}

}  // namespace

void followTheKeyboard(platform::WindowHandle owner, int buttonX, int buttonY, platform::Point pointer) {
    follow.reset();
    if (owner == 0) return;
    follow = Follow{owner, buttonX, buttonY, pointer, platform::clock().now() + kKeyboardFollowSeconds};
    lookAtTheKeyboard();
}

void pointerPutAt(platform::Point pointer) {
    if (!follow) return;
    follow->pointer = pointer;
    follow->pointerSeen = false;
}

void lookAtTheKeyboard() {
    if (!follow) return;
    if (platform::clock().now() >= follow->until || theAgentActed(*follow)) {
        follow.reset();
        return;
    }
    // Only from the dialer's window: anywhere else, the keyboard is where someone chose.
    if (platform::input().keyboardOwnerApartFrom(follow->buttonX, follow->buttonY) == 0 && givingBackEnds(*follow)) {
        follow.reset();
    }
}

void pauseFollowingTheKeyboard(double seconds) {
    if (!follow) {
        platform::clock().sleep(seconds);
        return;
    }
    const double end = platform::clock().now() + seconds;
    for (lookAtTheKeyboard(); follow; lookAtTheKeyboard()) {
        const double left = std::min(end, follow->until) - platform::clock().now();
        if (left <= 0) break;
        platform::input().waitForKeyboardChange(std::min(left, kFollowLookSeconds));
    }
    const double rest = end - platform::clock().now();
    if (rest > 0) platform::clock().sleep(rest);
}

}  // namespace watch
