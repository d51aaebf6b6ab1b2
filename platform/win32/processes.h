#pragma once

#include "platform/processes.h"

namespace platform::win32 {

// Processes through Toolhelp32, limited to this user's processes in this session; ended
// with TerminateProcess and exit code 9; restarts with CreateProcessW of the own module.
class Win32Processes : public Processes {
public:
    std::vector<ProcessRecord> list(const NameFilter& wanted) override;
    ThisProcess thisProcess() override;
    void kill(std::int64_t pid, int exitCode) override;
    int startSelfAndWait(const std::string& startPath, const std::string& handover = {}) override;
};

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace platform::win32
