#pragma once

#include <optional>
#include <string>

#include "platform/mouse_listener.h"
#include "platform/screen.h"

namespace calibration {

// Guided setup step 1 (the dialer marker) and step 2 (the default button). Each blocks the
// calling thread until the user's right-click has been taken, then returns.
void getButton3();
void getButton4();

// The colour at a screen point read straight from the screen, or none after logging why.
std::optional<platform::Rgb> get_color_at_coordinate(int x, int y);

// The reset: deletes the finished coordinates file and restarts into a new setup.
void write_slogan();

}  // namespace calibration
