#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace storage {

// A day's two counts: the marker tests and the double-clicks on the default button.
struct DayCounts {
    std::int64_t checks = 0;
    std::int64_t alerts = 0;
};

// A count at the largest value stays there: one more would show as a negative number.
std::int64_t plus(std::int64_t a, std::int64_t b);

// "ClerivoStatistics.tmp" in the data directory: the day and its two counts, which carry the
// counts across restarts and starts, shared by the instances on the user's desktops that
// share the data directory.
std::filesystem::path statistics_path();

// The day's counts in the file, or zero: a file of another day, a damaged or a missing one,
// or anything but a small plain file holds nothing of that day's. Read without waiting.
DayCounts readStatistics(std::chrono::year_month_day day);

// Adds counts to what the file holds for the day now and writes the sum whole, under the lock
// of "ClerivoStatistics.lock" beside it (waiting at most 2 s), so that two desktops of one user
// writing the same file keep both desktops' counts. Gives the sum; throws when the lock or the
// write fails, the file then as it was.
DayCounts addToStatistics(std::chrono::year_month_day day, DayCounts counted);

}  // namespace storage
