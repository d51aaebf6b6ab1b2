#include "storage/statistics_file.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "platform/services.h"
#include "storage/storage.h"

namespace storage {
namespace {

using Day = std::chrono::year_month_day;

// The file holds three short lines: a larger one is none that this program wrote.
constexpr std::size_t kLargestStatisticsFile = 4096;
// Another instance holds the file's lock only while it reads and writes the file.
constexpr double kLongestLockWait = 2;

std::string dayText(Day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::optional<std::int64_t> count(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
}

// The counts a file's text holds for the given day: nothing unless it has the three lines
// day, checks and alerts, each well formed, and the day is that day.
std::optional<DayCounts> countsOf(const std::string& text, Day day) {
    std::optional<std::string> fileDay;
    std::optional<std::int64_t> fileChecks, fileAlerts;
    for (const std::string& line : splitLines(text)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "day") {
            fileDay = value;
        } else if (key == "checks") {
            if (!(fileChecks = count(value))) return std::nullopt;
        } else if (key == "alerts") {
            if (!(fileAlerts = count(value))) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!fileDay || *fileDay != dayText(day) || !fileChecks || !fileAlerts) return std::nullopt;
    return DayCounts{*fileChecks, *fileAlerts};
}

}  // namespace

std::int64_t plus(std::int64_t a, std::int64_t b) {
    return b > std::numeric_limits<std::int64_t>::max() - a ? std::numeric_limits<std::int64_t>::max() : a + b;
}

std::filesystem::path statistics_path() { return SCRIPT_DIR() / "ClerivoStatistics.tmp"; }

DayCounts readStatistics(Day day) {
    try {
        // Read without waiting and only as far as such a file goes: a named pipe or a link to
        // a device in its place must not hold up the start or fill the memory.
        if (const auto text = platform::files().readSmallFile(statistics_path(), kLargestStatisticsFile)) {
            return countsOf(*text, day).value_or(DayCounts{});
        }
    } catch (const std::exception&) {
    }
    return {};
}

DayCounts addToStatistics(Day day, DayCounts counted) {
    const auto directory = SCRIPT_DIR();
    DayCounts merged;
    platform::files().whileLocked(directory / "ClerivoStatistics.lock", kLongestLockWait, [&] {
        const DayCounts found = readStatistics(day);
        merged = DayCounts{plus(found.checks, counted.checks), plus(found.alerts, counted.alerts)};
        writeWholeFile(statistics_path(), "day=" + dayText(day) + "\r\nchecks=" + std::to_string(merged.checks) +
                                              "\r\nalerts=" + std::to_string(merged.alerts) + "\r\n");
    });
    return merged;
}

}  // namespace storage
