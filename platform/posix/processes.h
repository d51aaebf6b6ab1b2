#pragma once

#include "platform/processes.h"

namespace platform::posix {

// Processes read from /proc; ending by SIGKILL, which stands for exit code 9.
class LinuxProcesses : public Processes {
public:
    std::vector<ProcessRecord> list() override;
    void kill(std::int64_t pid, int exitCode) override;
    void startSelfAndWait(const std::string& startPath) override;
};

}  // namespace platform::posix
