#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct ProcessRecord {
    std::int64_t pid = 0;
    std::string name;        // file name of the executable
    double startTime = 0.0;  // seconds since the epoch
};

class KillError : public std::runtime_error {
public:
    enum class Reason { GoneOrDenied, Other };
    KillError(Reason reason, const std::string& what) : std::runtime_error(what), reason(reason) {}
    Reason reason;
};

// The running process: its id and the file name of its own executable, which may differ from
// the name the program was built with (a browser saves a second download as "Clerivo (1).exe").
struct ThisProcess {
    std::int64_t pid = 0;
    std::string fileName;
};

// Whether a process is wanted, told from the file name of its executable alone.
using NameFilter = std::function<bool(const std::string& name)>;

// A variable that a started program finds in its environment, in place of any of that name
// that it would inherit.
struct EnvironmentVariable {
    std::string name;
    std::string value;
};

class Processes {
public:
    virtual ~Processes() = default;
    // Processes of the current user on the same desktop as this one (on Linux the same X
    // display, on Windows the same session), in the system's order; with a filter, only
    // those whose name it accepts, and the others are not looked at further. Processes that
    // vanish or refuse access while being read are left out.
    virtual std::vector<ProcessRecord> list(const NameFilter& wanted) = 0;
    virtual ThisProcess thisProcess() = 0;
    // Ends the process at once with the given exit code; throws KillError.
    virtual void kill(std::int64_t pid, int exitCode) = 0;
    // Whether a process of that id runs now, on any desktop (one that has ended but not yet
    // been waited for does not).
    virtual bool isRunning(std::int64_t pid) = 0;
    // Starts this program's own executable with startPath as its single argument, this
    // process's environment with the given variables set in it and the same working directory,
    // and waits for the new instance to end; gives its exit status (a negative signal number
    // when a signal ended it).
    virtual int startSelfAndWait(const std::string& startPath, const std::vector<EnvironmentVariable>& environment = {}) = 0;
};

}  // namespace platform
