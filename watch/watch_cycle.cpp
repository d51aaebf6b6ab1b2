#include "watch/watch_cycle.h"

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "calibration/shell.h"
#include "calibration/store.h"
#include "platform/services.h"
#include "watch/keyboard_follow.h"
#include "watch/nesting.h"
#include "watch/stale_setup.h"
#include "watch/statistics.h"

namespace watch {
namespace {

using Step = void (*)(CycleState&);

using platform::say;
// The watch's pauses; in the moment after a click they follow the keyboard.
void pause(double seconds) { pauseFollowingTheKeyboard(seconds); }

// How often the watch looks again while the screen cannot show a point, in seconds.
constexpr double kUnshownPointLookSeconds = 1.0;

void sayTheDesktopIsAway(CycleState& cycle) {
    if (!cycle.desktopAway) {
        calibration::window().log("The desktop is locked or not shown: waiting until it is back", "warning");
    }
    cycle.desktopAway = true;
}

void sayTheDesktopIsBack(CycleState& cycle) {
    if (cycle.desktopAway) calibration::window().log("The desktop is back: watching resumes", "info");
    cycle.desktopAway = false;
}

// How long the system may refuse reads, or input, while it says that the user's desktop is
// shown, in seconds. A remote session cut off or minimised is reported late, but not that
// late; a refusal that lasts longer (another program blocking input, a driver at fault) is
// a failure of the watch, which the agent has to hear about.
constexpr double kLastingRefusalSeconds = 10.0;

// Refusals that lasted: the failure, and for how long the refusals had gone on.
class LastingRefusal : public std::runtime_error {
public:
    LastingRefusal(const std::string& what, double lastedSeconds)
        : std::runtime_error(what), lastedSeconds(lastedSeconds) {}
    double lastedSeconds;
};

// Waits, without a click and without a restart, while the user's desktop is not the one
// shown (the workstation locked, a remote session cut off, a secure desktop): nothing can be
// read from it or clicked on it. Says so once; the first read that works again says that
// watching resumes.
void waitForTheUsersDesktop(CycleState& cycle) {
    if (platform::screen().showsTheUsersDesktop()) return;
    sayTheDesktopIsAway(cycle);
    cycle.readsRefusedSince.reset();
    cycle.inputRefusedSince.reset();
    while (!platform::screen().showsTheUsersDesktop()) pause(kUnshownPointLookSeconds);
}

// A read or an input action that the system refused (`what` says which, `refusal` how).
// While the desktop is not shown, or for a while after it is said to be back, the watch
// waits as for a locked desktop; refusals that go on for longer than kLastingRefusalSeconds
// while the desktop is shown end the watch with their reason.
void refused(CycleState& cycle, std::optional<double>& since, const char* what,
             const platform::DesktopNotShown& refusal) {
    sayTheDesktopIsAway(cycle);
    if (!platform::screen().showsTheUsersDesktop()) {
        cycle.readsRefusedSince.reset();
        cycle.inputRefusedSince.reset();
        return;
    }
    const double now = platform::clock().now();
    if (!since) since = now;
    const double lasted = now - *since;
    if (lasted <= kLastingRefusalSeconds) return;
    // The failure is said in place of the wait.
    since.reset();
    cycle.desktopAway = false;
    throw LastingRefusal(std::string("Clerivo cannot ") + what +
                             " although the desktop is shown (refused for more than " +
                             std::to_string(static_cast<int>(kLastingRefusalSeconds)) + " s): " + refusal.what(),
                         lasted);
}

// Makes one synthetic input action. One that the system refuses because its desktop is not
// the one shown (a remote session cut off between the look and the press) is not made and
// restarts nothing: the watch waits as for a locked desktop, from its next read on, unless
// the refusals last (refused). Gives whether it was made.
bool madeOnTheUsersDesktop(CycleState& cycle, const std::function<void()>& action) {
    try {
        action();
        cycle.inputRefusedSince.reset();
        return true;
    } catch (const platform::DesktopNotShown& refusal) {
        refused(cycle, cycle.inputRefusedSince, "click", refusal);
        return false;
    }
}

// The pixel at a screen point, read fresh from the display's next frame.
// While the screen does not hold the point (a monitor unplugged, the resolution lowered, a
// laptop undocked) the watch waits, without a click and without a restart, until it holds it
// again: saying once which point and the screen's size, and once that watching resumes.
platform::Rgb colourAt(CycleState& cycle, int x, int y, const char* whose) {
    NestingLevel level;
    for (bool waiting = false;; pause(kUnshownPointLookSeconds)) {
        waitForTheUsersDesktop(cycle);
        lookAtTheKeyboard();
        try {
            const platform::Rgb seen = platform::screen().nextPixel(x, y);
            cycle.readsRefusedSince.reset();
            sayTheDesktopIsBack(cycle);
            if (waiting) {
                calibration::window().log(std::string(whose) + ": the screen holds " + platform::pointText(x, y) +
                                           " again; watching resumes",
                                       "info");
            }
            return seen;
        } catch (const platform::DesktopNotShown& refusal) {
            // A read refused while the desktop was said to be shown (a remote session cut
            // off or minimised, which the system reports late): the same wait, for a while.
            refused(cycle, cycle.readsRefusedSince, "read the screen", refusal);
        } catch (const std::out_of_range& outside) {
            if (!waiting) {
                calibration::window().log(
                    std::string(whose) + ": " + outside.what() + "; waiting until the screen holds it", "warning");
            }
            waiting = true;
        }
    }
}

constexpr const char* kMarker = "The dialer marker";
constexpr const char* kButton = "The default button";

// How long the click waits for a button that shows neither of its colours (a button fading
// into its hover colour), and for the user to let go of a mouse button, in seconds.
constexpr double kButtonFadeSeconds = 0.5;
constexpr double kHeldButtonLookSeconds = 0.05;
constexpr int kHeldButtonLooks = 60;  // 3 s

// Waits while the user holds a mouse button down (a drag, a selection): a press now would be
// swallowed into it. Gives false when a button is still held after 3 s.
bool waitUntilButtonsUp() {
    for (int look = 0; platform::input().buttonHeld(); ++look) {
        if (look == kHeldButtonLooks) return false;
        pause(kHeldButtonLookSeconds);
    }
    return true;
}

// Whether the default button still shows, with the pointer on it (its hover colour) or away
// from it; while it shows neither, it is looked at again at every frame for a short while.
bool buttonStillShows(CycleState& cycle, int x, int y) {
    const std::optional<platform::Rgb>& away = cycle.stored.buttonAway.rgb;
    const std::optional<platform::Rgb>& hover = cycle.stored.buttonHover;
    const double since = platform::clock().now();
    do {
        const platform::Rgb seen = colourAt(cycle, x, y, kButton);
        if (seen == away || seen == hover) return true;
    } while (platform::clock().now() - since < kButtonFadeSeconds);
    return false;
}

// A window of a program that runs with higher rights (a browser run as administrator) takes
// no input from this one: the system would drop the presses without a word, while the
// pointer, which is the user's, would still be moved to the button and back at every pass.
// Only such a finding stops the click; where the system shows neither that nor the opposite,
// the click is made and the console says that it may not arrive. Says why once; gives whether
// to press at the point.
bool pressesReach(CycleState& cycle, int x, int y) {
    using Verdict = platform::PressReach::Verdict;
    const platform::PressReach reach = platform::input().whetherPressesReach(x, y);
    if (reach.verdict == Verdict::Reaches) {
        cycle.reachSaid.clear();
        return true;
    }
    const bool blocked = reach.verdict == Verdict::Blocked;
    const std::string line =
        blocked ? "The dialer runs as administrator and Clerivo cannot click it (" + reach.why +
                      "): start the browser the usual way, not \"Run as administrator\""
                : "Clerivo cannot tell whether Windows delivers its clicks to the dialer's window (" + reach.why +
                      "): it clicks all the same, and the count of clicks may include some that did not arrive";
    if (line != cycle.reachSaid) {
        calibration::window().log(line, "warning");
        cycle.reachSaid = line;
    }
    return !blocked;
}

// The double-click of the click sequence, made only where the default button shows right
// before it and never into a drag of the user's. Gives whether it was made.
bool doubleClickTheButton(CycleState& cycle, int x, int y) {
    if (!waitUntilButtonsUp()) {
        calibration::window().log("A mouse button was held down: the default button was not clicked", "warning");
        return false;
    }
    // The press activates the dialer's window and takes the keyboard with it: the agent, typing
    // notes elsewhere, gets it back at once, and again each time the dialer takes it in the
    // moment after. Who has it is noted before the last look at the button, so that nothing but
    // the press itself comes after that look.
    const platform::WindowHandle keyboard = platform::input().keyboardOwnerApartFrom(x, y);
    if (!buttonStillShows(cycle, x, y)) {
        calibration::window().log("The default button was gone before the click", "warning");
        return false;
    }
    if (!madeOnTheUsersDesktop(cycle, [&] { platform::input().doubleClick(x, y); })) return false;
    followTheKeyboard(keyboard, x, y, {x, y});
    countAlert();
    return true;
}

// Where the pointer goes after the double-click: back where the agent had it, unless that was
// on the button itself or lies on no screen now; (1, 1), one pixel in from the corner, then.
platform::Point parkPoint(const std::optional<platform::Point>& agents, int x, int y) {
    if (agents && *agents != platform::Point{x, y} && platform::screen().shows(agents->x, agents->y)) return *agents;
    return {1, 1};
}

// Logs the limit and restarts; a failure in doing so is handed back to travel outward.
std::exception_ptr handleNestingLimit() {
    try {
        NestingHeadroom room;
        calibration::window().log("Recursion limit reached, restarting...", "error");
        calibration::restart().restartAtTheLimit();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Says why watching stops, once, where the agent looks (the console, standard output, and
// through the restart the start-error log), before the restart: the innermost marker step
// that the failure reaches says it, and the steps around it that it passes through (or that
// a restart failing again and again reaches) do not say the same again.
void reportFailure(CycleState& cycle, const std::exception_ptr& failure) {
    std::string reason = "an unknown error";
    double lasted = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const LastingRefusal& refusal) {
        reason = refusal.what();
        lasted = refusal.lastedSeconds;
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
    }
    if (reason == cycle.failureSaid) return;
    cycle.failureSaid = reason;
    // A console that cannot take the line must not keep the end action from running.
    try {
        calibration::window().log(reason, "error");
    } catch (...) {
    }
    say(reason);
    calibration::restart().watchFailed(reason, lasted);
}

// checkColor and checkColor2: test the dialer marker; on a match hand over to the button
// step, otherwise to the other marker step. The guard restarts the program however the
// nested chain ends.
void markerStep(CycleState& cycle, const char* line, Step buttonStep, Step otherMarkerStep) {
    NestingLevel level;
    say(line);
    const auto [x, y] = cycle.stored.marker;
    std::exception_ptr passing;
    try {
        const calibration::StoredColour& away = cycle.stored.markerAway;
        const bool dialerVisible = detect_color_at_pixel2(cycle, x, y, away.rgb, cycle.stored.markerHover);
        countCheck();
        pointLookedAt(StoredPoint::Marker, dialerVisible, x, y, away.text);
        if (dialerVisible) {
            calibration::window().log("Dialer Visible", "success");
            buttonStep(cycle);
        } else {
            say("real else Browser");
            calibration::window().log("Dialer Not Visible", "warning");
            calibration::window().update_status("MONITORING", "#89dceb");
            otherMarkerStep(cycle);
        }
    } catch (const NestingLimitError&) {
        passing = handleNestingLimit();
    } catch (...) {
        passing = std::current_exception();
        reportFailure(cycle, passing);
    }
    // The end action, whichever way the guard closed.
    calibration::window().log("Restarting viewer", "warning");
    calibration::restart().restart_script();
    if (passing) std::rethrow_exception(passing);
}

// callBackBlueButton2 and callBackBlueButton: test the default button, double-click it when
// it shows, and hand back to the marker step that called.
void buttonStep(CycleState& cycle, bool logBeforeMove, Step markerStepBack) {
    NestingLevel level;
    const auto [x, y] = cycle.stored.button;
    const calibration::StoredColour& away = cycle.stored.buttonAway;
    const bool shows = detect_color_at_pixel3(cycle, x, y, away.rgb, cycle.stored.buttonHover);
    pointLookedAt(StoredPoint::Button, shows, x, y, away.text);
    if (shows && pressesReach(cycle, x, y)) {
        calibration::window().minimise();
        pause(0.2);
        if (logBeforeMove) calibration::window().log("Default Button Selected", "success");
        const std::optional<platform::Point> agents = platform::input().pointerPosition();
        madeOnTheUsersDesktop(cycle, [&] { platform::input().moveTo(x, y); });
        pointerPutAt({x, y});
        pause(0.2);
        const bool clicked = doubleClickTheButton(cycle, x, y);
        pause(0.2);
        const platform::Point park = parkPoint(agents, x, y);
        madeOnTheUsersDesktop(cycle, [&] { platform::input().moveTo(park.x, park.y); });
        pointerPutAt(park);
        pause(0.2);
        if (!logBeforeMove && clicked) calibration::window().log("Default Button Selected", "success");
    } else {
        if (!shows) calibration::window().log("Default Button Not Visible", "info");
        pause(0.3);
    }
    markerStepBack(cycle);
}

void checkColor(CycleState& cycle);
void checkColor2(CycleState& cycle);
void callBackBlueButton2(CycleState& cycle);
void callBackBlueButton(CycleState& cycle);

void checkColor(CycleState& cycle) { markerStep(cycle, "checking color", callBackBlueButton2, checkColor2); }
void checkColor2(CycleState& cycle) { markerStep(cycle, "checking color too", callBackBlueButton, checkColor); }
void callBackBlueButton2(CycleState& cycle) { buttonStep(cycle, false, checkColor); }
void callBackBlueButton(CycleState& cycle) { buttonStep(cycle, true, checkColor2); }

}  // namespace

void checkColor(const calibration::StoredValues& stored) {
    CycleState cycle;
    cycle.stored = stored;
    checkColor(cycle);
}

bool detect_color_at_pixel2(CycleState& cycle, int x, int y, const std::optional<platform::Rgb>& target_color,
                            const std::optional<platform::Rgb>& hover_color) {
    const platform::Rgb seen = colourAt(cycle, x, y, kMarker);
    return seen == target_color || seen == hover_color;
}
bool detect_color_at_pixel3(CycleState& cycle, int x, int y, const std::optional<platform::Rgb>& target_color,
                            const std::optional<platform::Rgb>& hover_color) {
    const platform::Rgb seen = colourAt(cycle, x, y, kButton);
    return seen == target_color || seen == hover_color;
}

}  // namespace watch
