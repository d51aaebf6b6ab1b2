#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/processes.h"
#include "platform/win32/handle.h"

namespace platform::win32 {

// Processes through Toolhelp32, limited to this user's processes in this session. Each
// process listed is opened by its id and checked to be the one listed (isTheListedProcess),
// then held open until the next listing, and kill ends only a process of the
// last listing, through the handle it was checked with (TerminateProcess, exit code 9).
// Restarts with CreateProcessW of the own module, handing on the standard handles alone.
class Win32Processes : public Processes {
public:
    std::vector<ProcessRecord> list(const NameFilter& wanted) override;
    ThisProcess thisProcess() override;
    void kill(std::int64_t pid, int exitCode) override;
    bool isRunning(std::int64_t pid) override;
    int startSelfAndWait(const std::string& startPath, const std::vector<EnvironmentVariable>& environment = {}) override;

private:
    std::map<std::int64_t, Handle> listed_;
};

// Whether a process opened by an id of a listing is the process listed under it: the file
// name of its image (from the full path that its handle gives) is the name listed, ignoring
// case, and it was created (seconds since the epoch) no later than the listing was taken. An
// id goes to a new process as soon as the one listed under it has ended; a new one was
// created after the listing.
bool isTheListedProcess(const std::wstring& listedName, const std::wstring& imagePath, double created,
                        double listedAt);

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument);

}  // namespace platform::win32
