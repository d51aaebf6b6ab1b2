#pragma once

#include <cstdint>
#include <map>

#include "platform/processes.h"
#include "platform/win32/handle.h"

namespace platform::win32 {

// Processes through Toolhelp32, limited to this user's processes in this session. Each
// process listed is held open until the next listing, and kill ends only a process of the
// last listing, through the handle it was checked with (TerminateProcess, exit code 9).
// Restarts with CreateProcessW of the own module, handing on the standard handles alone.
class Win32Processes : public Processes {
public:
    std::vector<ProcessRecord> list(const NameFilter& wanted) override;
    ThisProcess thisProcess() override;
    void kill(std::int64_t pid, int exitCode) override;
    bool isRunning(std::int64_t pid) override;
    int startSelfAndWait(const std::string& startPath, const std::string& handover = {}) override;

private:
    std::map<std::int64_t, Handle> listed_;
};

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace platform::win32
