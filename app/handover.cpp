#include "app/handover.h"

#include <algorithm>
#include <charconv>

namespace app {
namespace {

// Takes a whole number off the front of text, followed by `end` when given.
bool take(std::string_view& text, int& number, char end = '\0') {
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(rest - text.data()));
    if (end == '\0') return true;
    if (text.empty() || text.front() != end) return false;
    text.remove_prefix(1);
    return true;
}

bool takeWord(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    return true;
}

std::string pair(const int (&values)[2]) { return std::to_string(values[0]) + "/" + std::to_string(values[1]); }

// Two ages in seconds, each -1 (none) or up to a day.
bool takePair(std::string_view& text, int (&values)[2]) {
    if (!take(text, values[0], '/') || !take(text, values[1])) return false;
    return std::all_of(std::begin(values), std::end(values), [](int v) { return v >= -1 && v <= 86400; });
}

}  // namespace

std::string handoverText(const Handover& handover) {
    const calibration::WindowPlacement& w = handover.window;
    const std::string window = w.minimised ? "minimised"
                                           : std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                                                 std::to_string(w.width) + "x" + std::to_string(w.height);
    return "window=" + window + " failed=" + std::to_string(handover.failedInARow) +
           " troubles=" + std::to_string(handover.troubles.holding) + "/" + std::to_string(handover.troubles.seen) +
           " unmatched=" + pair(handover.staleClocks.unmatchedFor) + " searched=" + pair(handover.staleClocks.searchedAgo);
}

std::optional<Handover> parseHandover(std::string_view text) {
    Handover handover;
    if (!takeWord(text, "window=")) return std::nullopt;
    calibration::WindowPlacement& w = handover.window;
    if (takeWord(text, "minimised")) {
        w.minimised = true;
    } else {
        w.minimised = false;
        if (!take(text, w.x, ',') || !take(text, w.y, ',') || !take(text, w.width, 'x') || !take(text, w.height)) {
            return std::nullopt;
        }
        if (w.width <= 0 || w.height <= 0) return std::nullopt;
    }
    if (!takeWord(text, " failed=") || !take(text, handover.failedInARow) || handover.failedInARow < 0) {
        return std::nullopt;
    }
    if (takeWord(text, " troubles=")) {
        int holding = 0;
        int seen = 0;
        if (!take(text, holding, '/') || !take(text, seen) || holding < 0 || seen < 0) return std::nullopt;
        handover.troubles = {static_cast<unsigned>(holding), static_cast<unsigned>(seen)};
    }
    if (takeWord(text, " unmatched=")) {
        if (!takePair(text, handover.staleClocks.unmatchedFor) || !takeWord(text, " searched=") ||
            !takePair(text, handover.staleClocks.searchedAgo)) {
            return std::nullopt;
        }
    }
    if (!text.empty()) return std::nullopt;
    handover.failedInARow = std::min(handover.failedInARow, kLongestFailureStreak);
    return handover;
}

}  // namespace app
