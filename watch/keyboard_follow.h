#pragma once

#include "platform/input.h"

namespace watch {

// How long the keyboard is followed after a double-click, in seconds: a dialer slow to act on
// the press (a busy machine) activates its window well after the presses.
inline constexpr double kKeyboardFollowSeconds = 1.0;

// From the double-click on, for kKeyboardFollowSeconds: each time the window shown at the
// button (the dialer's) takes the keyboard, it goes back at once to `owner`, the window that had
// it before the click. Following stops for good as soon as the agent acts with the mouse (a
// button held, the pointer moved from where the watch put it), so that the watch never undoes a
// choice the agent made. `pointer` is where the double-click left the pointer. Nothing is
// followed, and nothing costs anything, while no follow is open.
void followTheKeyboard(platform::WindowHandle owner, int buttonX, int buttonY, platform::Point pointer);

// The watch has put the pointer here (the move after the double-click).
void pointerPutAt(platform::Point pointer);

// One look: gives the keyboard back if the dialer has taken it. Nothing while no follow is open.
void lookAtTheKeyboard();

// A pause of the watch: followed while a follow is open, a plain sleep otherwise.
void pauseFollowingTheKeyboard(double seconds);

}  // namespace watch
