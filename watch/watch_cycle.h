#pragma once

#include <optional>
#include <string>

#include "calibration/store.h"
#include "platform/screen.h"

namespace watch {

// What the watch cycle keeps from one step to the next: one object for a run of the cycle,
// which each step is given, on the monitor thread.
struct CycleState {
    // The points and colours it watches, as the finished file was loaded.
    calibration::StoredValues stored;
    // Said that the user's desktop is not shown, and not yet that it is back.
    bool desktopAway = false;
    // Since when the system has refused the watch's reads, and its input, while the desktop
    // was shown; none after one that was made, or while the desktop is not shown.
    std::optional<double> readsRefusedSince;
    std::optional<double> inputRefusedSince;
    // What the console last said of the presses' reach (that they cannot reach the dialer, or
    // that it cannot be told): once, again only when it changes or presses reached in between.
    std::string reachSaid;
    // Why watching stopped, as the innermost marker step said it: the steps around it that the
    // failure passes through (or that a restart failing again and again reaches) do not say it
    // again.
    std::string failureSaid;
};

// The watch cycle on the stored values, begun with a state of its own at its first marker step. Each of its four
// steps (checkColor, checkColor2, callBackBlueButton2, callBackBlueButton) ends by calling the
// next, nested; the chain ends only through the nesting limit or an error, both of which
// restart the program.
void checkColor(const calibration::StoredValues& stored);

// Whether the pixel at (x, y) of a fresh capture shows exactly target_color, or exactly
// hover_color when one is given: the colour the spot shows with the pointer resting on it, as
// the guided setup sampled it. An agent leaves the pointer where they last clicked, often on
// the default button itself. A colour that is none (no pixel can show its text) matches nothing.
bool detect_color_at_pixel2(CycleState& cycle, int x, int y, const std::optional<platform::Rgb>& target_color,
                            const std::optional<platform::Rgb>& hover_color = std::nullopt);
bool detect_color_at_pixel3(CycleState& cycle, int x, int y, const std::optional<platform::Rgb>& target_color,
                            const std::optional<platform::Rgb>& hover_color = std::nullopt);

}  // namespace watch
