#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace platform::posix {

// Processes read from /proc, those of this user on this process's X display; ending by
// SIGKILL, which stands for exit code 9.
class LinuxProcesses : public Processes {
public:
    std::vector<ProcessRecord> list(const NameFilter& wanted) override;
    ThisProcess thisProcess() override;
    void kill(std::int64_t pid, int exitCode) override;
    bool isRunning(std::int64_t pid) override;
    int startSelfAndWait(const std::string& startPath, const std::vector<EnvironmentVariable>& environment = {}) override;
};

// A variable's value in an environment block as /proc/PID/environ holds it ("NAME=value"
// entries, each ended by a NUL), or nothing when the block does not set it.
std::optional<std::string> environmentValue(const std::string& block, const std::string& name);

// Whether two DISPLAY values name the same X display: the screen number is left out
// (":1" and ":1.0" are one display) and "unix:1" is ":1". Unset is a display of its own.
bool sameDisplay(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace platform::posix
