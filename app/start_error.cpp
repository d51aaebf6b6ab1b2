#include "app/start_error.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/services.h"
#include "storage/storage.h"

namespace app {
namespace {

// How much of the log's end a restart that came back reads for the reason: the lines of one
// failed start. Whatever lies in the log's place, the read takes no more.
constexpr std::size_t kMostRead = 16 * 1024;
constexpr std::size_t kStampLength = 20;  // "YYYY-MM-DD HH:MM:SS "
constexpr std::size_t kLongestReason = 500;

std::filesystem::path startErrorLog() { return storage::SCRIPT_DIR() / kStartErrorFile; }

// A log that cannot be used (a named pipe, a device, a directory in its place) is named once,
// on standard error, where a start error also goes; after that it is skipped in silence.
void nameUnusableLog(const std::exception& error) {
    static std::atomic<bool> named{false};
    if (named.exchange(true)) return;
    std::fprintf(stderr, "Clerivo keeps no log of failed starts: %s\n", error.what());
    std::fflush(stderr);
}

bool stamped(const std::string& line) {
    if (line.size() <= kStampLength) return false;
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const char c = line[i];
        const char expected = i == 4 || i == 7 ? '-' : i == 10 || i == 19 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? (c < '0' || c > '9') : c != expected) return false;
    }
    return true;
}

}  // namespace

void appendStartErrorLine(const std::string& line) {
    // localtime's result is shared by the threads that call it.
    static std::mutex mutex;
    char stamp[32];
    {
        std::lock_guard lock(mutex);
        const std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    }
    std::filesystem::path log;
    try {
        log = startErrorLog();
    } catch (const std::exception&) {
        // No data directory: standard error or the console has the line; there is nowhere
        // else to put it.
        return;
    }
    try {
        // One write, so that two instances appending at once never mix their lines.
        platform::files().appendToFile(log, std::string(stamp) + " " + line + "\n");
    } catch (const std::exception& error) {
        nameUnusableLog(error);
    }
}

std::uintmax_t startErrorLogSize() {
    try {
        std::error_code error;
        const auto path = startErrorLog();
        if (!std::filesystem::is_regular_file(path, error)) return 0;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<std::string> lastStartErrorSince(std::uintmax_t from) {
    std::filesystem::path log;
    try {
        log = startErrorLog();
    } catch (const std::exception&) {
        return std::nullopt;  // no data directory, and no log in it
    }
    std::optional<std::string> text;
    try {
        // The end of what was added since: a log that grew by more than a start writes holds
        // its last reason there.
        const std::uintmax_t size = startErrorLogSize();
        const std::uintmax_t start = size > from + kMostRead ? size - kMostRead : from;
        text = platform::files().readFilePart(log, start, kMostRead);
    } catch (const std::exception& error) {
        nameUnusableLog(error);
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    std::optional<std::string> last;
    for (const std::string& line : storage::splitLines(*text)) {
        if (!stamped(line)) continue;
        std::string reason = line.substr(kStampLength, kLongestReason);
        std::replace_if(reason.begin(), reason.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7f; }, '?');
        last = reason;
    }
    return last;
}

void reportStartError(const std::string& reason) {
    const std::string line = "Clerivo could not start: " + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    appendStartErrorLine(line);
}

}  // namespace app
