#include "watch/statistics.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "calibration/shell.h"
#include "platform/services.h"
#include "storage/statistics_file.h"
#include "watch/attention.h"

namespace watch {
namespace {

using Day = std::chrono::year_month_day;

constexpr double kSecondsBetweenWrites = 60;

// What this instance counted since its last write, on the monitor thread; read by the UI
// thread, a restart and the file.
std::atomic<std::int64_t> checks{0};
std::atomic<std::int64_t> alerts{0};
// What the file held after this instance's last write or read: the counts of every instance
// on every desktop that shares the data directory, as far as this one knows them.
std::atomic<std::int64_t> checksInFile{0};
std::atomic<std::int64_t> alertsInFile{0};
// The day the counts belong to, in days since the epoch.
std::atomic<int> countedDay{0};

int dayNumber(Day day) { return std::chrono::sys_days(day).time_since_epoch().count(); }
Day dayOf(int number) { return Day{std::chrono::sys_days(std::chrono::days(number))}; }

// Writes come from the UI thread and from a restart on the monitor thread.
std::mutex writing;
double lastWrittenAt = 0;  // under writing
// Why the last write failed, once said; empty after a write that worked.
std::string failureSaid;  // under writing

using storage::plus;

void countOne(std::atomic<std::int64_t>& counter, std::int64_t by = 1) {
    std::int64_t value = counter.load(std::memory_order_relaxed);
    while (value < std::numeric_limits<std::int64_t>::max() &&
           !counter.compare_exchange_weak(value, plus(value, by), std::memory_order_relaxed)) {
    }
}

// The day of the counts first: a midnight in between gives the old day with counts that have
// started from zero, never the new day with yesterday's counts.
std::pair<Day, Statistics> current() {
    const Day day = dayOf(countedDay.load());
    return {day, Statistics{plus(checksInFile.load(), checks.load()), plus(alertsInFile.load(), alerts.load())}};
}

// Starts the counts from zero when local midnight has passed since they began. Under writing.
void startTheDay() {
    const Day today = platform::clock().localDay();
    if (dayNumber(today) == countedDay.load()) return;
    // A count made meanwhile on the monitor thread goes to the one day or the other, never lost.
    checks.exchange(0);
    alerts.exchange(0);
    checksInFile = 0;
    alertsInFile = 0;
    countedDay = dayNumber(today);
}

// Adds what this instance counted since its last write to what the file holds now, under the
// file's lock: an instance on another desktop of the user, sharing the data directory, writes
// its own counts the same way, and neither's are lost. Gives the reason of a failure that has
// not been said yet. Nothing goes to the caller: the counts are not worth stopping anything for.
std::optional<std::string> writeCounts() {
    std::lock_guard lock(writing);
    Statistics counted;
    try {
        // A file that cannot be written is tried again a minute later, not at every second.
        lastWrittenAt = platform::clock().now();
        startTheDay();
        const Day day = dayOf(countedDay.load());
        counted = Statistics{checks.exchange(0), alerts.exchange(0)};
        const Statistics merged = storage::addToStatistics(day, counted);
        checksInFile = merged.checks;
        alertsInFile = merged.alerts;
        failureSaid.clear();
        return std::nullopt;
    } catch (const std::exception& error) {
        // Kept for the next write.
        countOne(checks, counted.checks);
        countOne(alerts, counted.alerts);
        if (failureSaid == error.what()) return std::nullopt;
        failureSaid = error.what();
        return failureSaid;
    }
}

}  // namespace

void loadStatistics() {
    const Day today = platform::clock().localDay();
    const Statistics loaded = storage::readStatistics(today);
    checks = 0;
    alerts = 0;
    checksInFile = loaded.checks;
    alertsInFile = loaded.alerts;
    countedDay = dayNumber(today);
    std::lock_guard lock(writing);
    lastWrittenAt = platform::clock().now();
}

void countCheck() { countOne(checks); }
void countAlert() { countOne(alerts); }

Statistics todaysStatistics() { return current().second; }

void keepStatistics() {
    bool due = false;
    {
        std::lock_guard lock(writing);
        startTheDay();
        due = (checks.load() != 0 || alerts.load() != 0) &&
              platform::clock().now() - lastWrittenAt >= kSecondsBetweenWrites;
    }
    if (due) saveStatistics();
}

void saveStatistics() {
    const auto failure = writeCounts();
    bool failing = false;
    {
        std::lock_guard lock(writing);
        failing = !failureSaid.empty();
    }
    try {
        // Told outside the lock: the window may be waiting for it on the UI thread.
        if (failing) {
            troubleHolds(Trouble::CountsNotSaved);
        } else {
            troubleGone(Trouble::CountsNotSaved);
        }
        if (!failure) return;
        const std::string line = "Statistics cannot be saved: " + *failure;
        platform::say(line);
        calibration::window().log(line, "error");
    } catch (const std::exception&) {
    }
}

void saveStatisticsAtEnd() { writeCounts(); }

}  // namespace watch
