#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The file in the data directory that keeps the reasons Clerivo could not start, one line
// each. Started from the Start menu or a desktop entry, the program has no console and its
// standard error goes nowhere.
inline constexpr const char* kStartErrorFile = "ClerivoStartErrors.log";

// "Clerivo could not start: <reason>" on standard error, and the same line with the local
// time in front appended to kStartErrorFile when the data directory can be had (it may be
// what failed).
void reportStartError(const std::string& reason);

// Appends a line, with the local time in front, to kStartErrorFile; a log that cannot be
// written is left as it is (what is in its place is named once on standard error). Opened
// without waiting and written only when it is a plain file. Any thread.
void appendStartErrorLine(const std::string& line);

// How long the log is now (0 when it is no plain file), to be given to lastStartErrorSince.
std::uintmax_t startErrorLogSize();
// The last line that was added to the log after it was `from` bytes long, without the time in
// front and cut to a few hundred characters; nothing when none was added, or the log is no
// plain file. Reads only the last few kilobytes: a restart that came back never waits on it
// and never holds more of it.
std::optional<std::string> lastStartErrorSince(std::uintmax_t from);

}  // namespace app
