#pragma once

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
// written is left as it is. Any thread.
void appendStartErrorLine(const std::string& line);

}  // namespace app
