#include "calibration/setup.h"

#include <exception>
#include <functional>
#include <vector>

#include "assets/assets.h"
#include "assets/base64.h"
#include "calibration/color_text.h"
#include "calibration/shell.h"
#include "calibration/store.h"
#include "platform/services.h"
#include "storage/storage.h"

namespace calibration {
namespace {

// What tells step 1 and step 2 apart.
struct Step {
    const char* listeningLine;
    const char* hoverDoneLine;
    const char* awayDoneLine;
    const char* keyX;
    const char* keyY;
    const char* hoverKey;
    const char* awayKey;
    bool startsWorkingFile;
    bool completesFile;
};

const Step kStep1{"listening for step 1", "The Microphone Hover done", "The Disposition Away done", "targetX3", "targetY3",
                  "collectColor5", "collectColor6", true, false};
const Step kStep2{"listening for step 2", "The Default Attendant Hover done", "The Default Attendant Away done", "targetX4", "targetY4",
                  "collectColor7", "collectColor8", false, true};

void log(const std::string& message, const std::string& tag) { calibration::window().log(message, tag); }
void pause(double seconds) { platform::clock().sleep(seconds); }

// How many frames in a row must show the same colour for the spot to have settled (half a
// second at 60 Hz), and how long it reads frames for that at most, in seconds: each of the
// two reads after the dismissal's pause (the hover look, the pointer resting on the spot; the
// away colour, the pointer gone) ends within a second of the pointer's arrival. A page may
// repaint the spot a while after the pointer left it: Wine, for one, tells a window that the
// pointer left it only at a timer that runs every 0.4 s.
constexpr int kSettledFrames = 30;
constexpr double kSettleBoundSeconds = 0.8;

// A colour read, or none after logging why.
std::optional<platform::Rgb> readOrSayWhy(const std::function<platform::Rgb()>& read) {
    try {
        return read();
    } catch (const std::exception& error) {
        log(std::string("Error getting pixel color: ") + error.what(), "info");
        return std::nullopt;
    }
}

// The spot's colour once the page has finished repainting it: the same in kSettledFrames
// frames in a row. A spot that keeps changing gives the last frame read at the bound.
std::optional<platform::Rgb> settled_color_at_coordinate(int x, int y) {
    const double since = platform::clock().now();
    std::optional<platform::Rgb> last;
    for (int same = 0;;) {
        const auto seen = readOrSayWhy([&] { return platform::screen().nextPixel(x, y); });
        if (!seen) return std::nullopt;
        same = last == seen ? same + 1 : 1;
        last = seen;
        if (same == kSettledFrames || platform::clock().now() - since >= kSettleBoundSeconds) return last;
    }
}

// Moves the pointer off the spot and closes whatever the right-click opened there, so
// that the away colour can be read. A browser keeps painting the spot's hover look after its
// menu has gone until it sees the pointer move over the page and leave it: the pointer passes
// over the spot once more and goes back, as a hand that moves on does. While it rests there,
// with the menu gone, the spot shows its hover look and nothing else: that look, once settled,
// is what it gives (none when the read failed). The right-press's own read may have caught the
// menu instead, which a browser on a busy PC can draw before the read.
std::optional<platform::Rgb> dismiss(int x, int y) {
    platform::input().moveTo(1, 1);
    pause(0.2);
    platform::input().click(1, 1);
    pause(0.2);
    platform::input().pressEscape();
    pause(1.42);
    platform::input().moveTo(x, y);
    pause(0.2);
    const auto hoverLook = settled_color_at_coordinate(x, y);
    platform::input().moveTo(1, 1);
    return hoverLook;
}

platform::Listening on_click(const Step& step, int x, int y, platform::MouseButton button, bool pressed) {
    if (button != platform::MouseButton::Right || !pressed) return platform::Listening::Continue;
    log("Right-click detected at: X=" + std::to_string(x) + ", Y=" + std::to_string(y), "info");
    auto hover = get_color_at_coordinate(x, y);
    if (!hover) {
        log("Could not retrieve color.", "info");
        return platform::Listening::Continue;
    }
    log(step.hoverDoneLine, "info");
    const std::vector<Entry> hoverLines{
        {step.keyX, std::to_string(x)}, {step.keyY, std::to_string(y)}, {step.hoverKey, colorText(*hover)}};
    if (step.startsWorkingFile) {
        startCoordsFile(hoverLines);
    } else {
        appendCoordsFile(hoverLines);
    }
    const auto hoverLook = dismiss(x, y);
    if (hoverLook && *hoverLook != *hover) correctCoordsEntry({step.hoverKey, colorText(*hoverLook)});
    auto away = settled_color_at_coordinate(x, y);
    if (!away) {
        log("Could not retrieve color.", "info");
        return platform::Listening::Continue;
    }
    log(step.awayDoneLine, "info");
    appendCoordsFile({{step.awayKey, colorText(*away)}});
    if (step.completesFile) completeCoordsFile();
    return platform::Listening::Stop;
}

void runStep(const Step& step, const std::string& promptBase64) {
    platform::audio().play(assets::decodeBase64(promptBase64));
    // The line on standard output tells whoever drives the setup (a test, a demo) that a
    // right-click made from now on is heard.
    platform::mouseListener().listen(
        [&step](int x, int y, platform::MouseButton button, bool pressed) {
            return on_click(step, x, y, button, pressed);
        },
        [&step] { platform::say(step.listeningLine); });
}

}  // namespace

void getButton3() {
    log("Only 2 clicks needed for setup.", "success");
    log("First, right-click the part of the dialer that doesn't change on or off a call.", "success");
    runStep(kStep1, assets::VOICE_STEP1_BASE64());
}

void getButton4() {
    calibration::window().restore();
    calibration::window().keepOnTop();
    calibration::window().show_dispo_image();
    log("Last, right-click your Default Disposition Button.", "success");
    runStep(kStep2, assets::VOICE_STEP2_BASE64());
}

std::optional<platform::Rgb> get_color_at_coordinate(int x, int y) {
    return readOrSayWhy([&] { return platform::screen().readPixel(x, y); });
}

void write_slogan() {
    log("Clearing old coordinates...", "success");
    try {
        storage::SCRIPT_DIR();
        if (coordsFileExists()) removeCoordsFile();
    } catch (const std::exception& error) {
        // The reset ends here and the window runs on; say why rather than nothing.
        log(std::string("Could not clear the coordinates: ") + error.what(), "error");
        return;
    }
    log("Restarting to set new coordinates.", "success");
    pause(2.2);
    calibration::window().minimise();
    try {
        calibration::restart().restart_script();
    } catch (const std::exception& error) {
        log(std::string("Could not restart: ") + error.what(), "error");
    }
}

}  // namespace calibration
