#include "watch/stale_setup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "calibration/color_text.h"
#include "calibration/shell.h"
#include "platform/services.h"
#include "storage/storage.h"
#include "watch/attention.h"
#include "watch/surroundings.h"

namespace watch {
namespace {

constexpr std::size_t kLargestFile = 4096;
// How often a point that shows its hover colour, not its away colour, is looked at again to
// learn its surroundings, in seconds.
constexpr double kSecondsBetweenLearnTries = 1;

// What is known of one point, on the monitor thread.
struct Watched {
    // The point and colour the surroundings belong to: "X,Y,(r, g, b)".
    std::string owner;
    std::optional<Surroundings> surroundings;
    std::optional<double> unmatchedSince;
    std::optional<double> searchedAt;
    std::optional<double> learnTriedAt;
};

std::array<Watched, 2> watched;
bool fileRead = false;

const char* keyOf(StoredPoint point) { return point == StoredPoint::Marker ? "marker" : "button"; }
const char* nameOf(StoredPoint point) { return point == StoredPoint::Marker ? "The dialer marker" : "The default button"; }
Trouble troubleOf(StoredPoint point) {
    return point == StoredPoint::Marker ? Trouble::StaleMarker : Trouble::StaleButton;
}
Watched& of(StoredPoint point) { return watched[point == StoredPoint::Marker ? 0 : 1]; }

std::string ownerText(int x, int y, const std::string& awayColour) {
    return std::to_string(x) + "," + std::to_string(y) + "," + awayColour;
}

std::string coloursText(const Surroundings& surroundings) {
    std::string text;
    for (const platform::Rgb& c : surroundings.colours) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", c.r, c.g, c.b);
        if (!text.empty()) text += ",";
        text += hex;
    }
    return text;
}

std::optional<Surroundings> parseColours(const std::string& text) {
    Surroundings surroundings;
    std::size_t at = 0;
    while (at + 6 <= text.size()) {
        unsigned value = 0;
        const char* first = text.data() + at;
        const auto [end, error] = std::from_chars(first, first + 6, value, 16);
        if (error != std::errc() || end != first + 6) return std::nullopt;
        surroundings.colours.push_back({static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value)});
        at += 6;
        if (at < text.size() && text[at++] != ',') return std::nullopt;
    }
    if (at != text.size() || surroundings.colours.size() != static_cast<std::size_t>(kGrid * kGrid)) return std::nullopt;
    return surroundings;
}

// The file as the process last knew it; a damaged or missing one is learnt again.
void readFileOnce() {
    if (fileRead) return;
    fileRead = true;
    try {
        const auto text = platform::files().readSmallFile(surroundings_path(), kLargestFile);
        if (!text) return;
        for (const std::string& line : storage::splitLines(*text)) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            for (const StoredPoint point : {StoredPoint::Marker, StoredPoint::Button}) {
                if (key == keyOf(point)) of(point).owner = value;
                if (key == std::string(keyOf(point)) + "Surroundings") of(point).surroundings = parseColours(value);
            }
        }
    } catch (const std::exception&) {
        // Learnt again at the next match.
    }
    for (Watched& w : watched) {
        if (w.owner.empty()) w.surroundings.reset();
    }
}

void writeFile() {
    std::string text;
    for (const StoredPoint point : {StoredPoint::Marker, StoredPoint::Button}) {
        const Watched& w = of(point);
        if (!w.surroundings) continue;
        text += std::string(keyOf(point)) + "=" + w.owner + "\r\n";
        text += std::string(keyOf(point)) + "Surroundings=" + coloursText(*w.surroundings) + "\r\n";
    }
    try {
        storage::writeWholeFile(surroundings_path(), text);
    } catch (const std::exception&) {
        // Kept in memory for this instance; the next one learns them again.
    }
}

platform::Capture around(int x, int y, int reach) {
    return platform::screen().capture({x - reach, y - reach, 2 * reach + 1, 2 * reach + 1});
}

std::string whatChanged(StoredPoint point, int x, int y, const Found& found) {
    std::string line = std::string(nameOf(point)) + " no longer shows its colour at " + platform::pointText(x, y) +
                       ", but what surrounds it shows at " + platform::pointText(found.x, found.y);
    if (found.percent != 100) {
        return line + " at " + std::to_string(found.percent) +
               " % of its size: the page seems to be zoomed. Put the zoom back (Ctrl and 0), or press Reset "
               "Coordinates and point again";
    }
    return line + ": the browser window or the page seems to have moved. Put it back, or press Reset Coordinates "
                  "and point again";
}

}  // namespace

std::filesystem::path surroundings_path() { return storage::SCRIPT_DIR() / "ClerivoSurroundings.tmp"; }

void pointShows(StoredPoint point, int x, int y, const std::string& awayColour) {
    Watched& w = of(point);
    w.unmatchedSince.reset();
    troubleGone(troubleOf(point));
    readFileOnce();
    const std::string owner = ownerText(x, y, awayColour);
    if (w.surroundings && w.owner == owner) return;
    const double now = platform::clock().now();
    if (w.learnTriedAt && now - *w.learnTriedAt < kSecondsBetweenLearnTries) return;
    w.learnTriedAt = now;
    try {
        const platform::Capture shot = around(x, y, kSurroundingsReach);
        // Learnt from the away look only: the pointer resting on the spot changes what is around it.
        const auto surroundings = surroundingsAt(shot, x, y);
        if (!surroundings || calibration::colorText(shot.at(x, y)) != awayColour) return;
        w.owner = owner;
        w.surroundings = surroundings;
    } catch (const std::exception&) {
        return;  // a capture the screen refused (a desktop not shown): tried again later
    }
    writeFile();
}

void pointDoesNotShow(StoredPoint point, int x, int y, const std::string& awayColour) {
    Watched& w = of(point);
    const double now = platform::clock().now();
    if (!w.unmatchedSince) w.unmatchedSince = now;
    if (now - *w.unmatchedSince < kUnmatchedSeconds) return;
    if (w.searchedAt && now - *w.searchedAt < kSecondsBetweenSearches) return;
    if (troubleHolding(troubleOf(point))) return;  // said; until the point matches again
    readFileOnce();
    if (!w.surroundings || w.owner != ownerText(x, y, awayColour)) return;
    w.searchedAt = now;
    const int reach = kSearchReach + kSurroundingsReach * 2;
    std::optional<Found> found;
    try {
        found = findSurroundings(*w.surroundings, around(x, y, reach), x, y);
    } catch (const std::exception&) {
        return;  // looked for again a minute later
    }
    if (!found) return;
    const std::string line = whatChanged(point, x, y, *found);
    calibration::window().log(line, "warning");
    platform::say(line);
    troubleHolds(troubleOf(point));
}

void pointLookedAt(StoredPoint point, bool shows, int x, int y, const std::string& awayColour) {
    if (shows) {
        pointShows(point, x, y, awayColour);
    } else {
        pointDoesNotShow(point, x, y, awayColour);
    }
}

StaleClocks staleClocksToHandOn() {
    const double now = platform::clock().now();
    const auto age = [now](const std::optional<double>& since) {
        return since ? static_cast<int>(std::min(now - *since, 86400.0)) : -1;
    };
    StaleClocks clocks;
    for (int i = 0; i < 2; ++i) {
        clocks.unmatchedFor[i] = age(watched[i].unmatchedSince);
        clocks.searchedAgo[i] = age(watched[i].searchedAt);
    }
    return clocks;
}

void takeHandedOnStaleClocks(const StaleClocks& handedOn) {
    const double now = platform::clock().now();
    const auto since = [now](int age) { return age >= 0 ? std::optional(now - age) : std::nullopt; };
    for (int i = 0; i < 2; ++i) {
        watched[i].unmatchedSince = since(handedOn.unmatchedFor[i]);
        watched[i].searchedAt = since(handedOn.searchedAgo[i]);
    }
}

void setupBegins() {
    forgetSurroundings();
    fileRead = true;  // nothing to read: it is gone
    std::error_code ignored;
    std::filesystem::remove(surroundings_path(), ignored);
}

void forgetSurroundings() {
    watched = {};
    fileRead = false;
}

}  // namespace watch
