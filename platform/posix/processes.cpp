#include "platform/posix/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace platform::posix {

namespace {

std::string errnoText(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

// The sweep reads three files of every process of the user's (a browser alone runs dozens,
// each with an environment of some kilobytes) at every restart: in blocks, not by the
// character as a stream would.
std::optional<std::string> readWhole(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    std::string content;
    char block[16384];
    for (;;) {
        const ssize_t n = ::read(file, block, sizeof block);
        if (n > 0) {
            content.append(block, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(file);
            if (n < 0) return std::nullopt;
            return content;
        }
    }
}

// A link in /proc to a file that was removed or replaced names it with " (deleted)" added.
bool dropDeletedMark(std::string& link) {
    const std::string deleted = " (deleted)";
    if (link.size() <= deleted.size() || !link.ends_with(deleted)) return false;
    link.resize(link.size() - deleted.size());
    return true;
}

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

double bootTime() {
    std::ifstream in("/proc/stat");
    std::string key;
    double value = 0;
    while (in >> key) {
        if (key == "btime") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

// comm is cut at 15 characters, so the name comes from the executable link, or from the
// command line's first word where the link is not readable.
std::optional<std::string> executableName(const std::string& dir) {
    char target[4096];
    ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        dropDeletedMark(path);
        return baseName(path);
    }
    // No executable at all: a kernel thread, or a process that has already ended.
    if (n < 0 && errno == ENOENT) return std::nullopt;
    auto cmdline = readWhole(dir + "/cmdline");
    if (!cmdline || cmdline->empty()) return std::nullopt;
    std::string first = cmdline->substr(0, cmdline->find('\0'));
    if (first.empty()) return std::nullopt;
    return baseName(first);
}

std::optional<double> startTime(const std::string& dir, double boot, long ticks) {
    auto stat = readWhole(dir + "/stat");
    if (!stat) return std::nullopt;
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // After the command in parentheses come the fields from number 3 on; start time is 22.
    std::istringstream fields(stat->substr(close + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    return boot + std::stod(field) / static_cast<double>(ticks);
}

// The display part of a DISPLAY value: host and display number, without the screen.
std::string displayKey(const std::string& value) {
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) return value;
    std::string host = value.substr(0, colon);
    if (host == "unix") host.clear();
    const std::string number = value.substr(colon + 1);
    return host + ":" + number.substr(0, number.find('.'));
}

}  // namespace

std::optional<std::string> environmentValue(const std::string& block, const std::string& name) {
    const std::string prefix = name + "=";
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) end = block.size();
        if (block.compare(start, prefix.size(), prefix) == 0 && end - start >= prefix.size()) {
            return block.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool sameDisplay(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return displayKey(*a) == displayKey(*b);
}

std::vector<ProcessRecord> LinuxProcesses::list(const NameFilter& wanted) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) throw std::runtime_error(errnoText("opendir(/proc)"));
    const double boot = bootTime();
    const long ticks = ::sysconf(_SC_CLK_TCK);
    const uid_t me = ::getuid();
    const char* ownDisplay = std::getenv("DISPLAY");
    const std::optional<std::string> myDisplay = ownDisplay ? std::optional<std::string>(ownDisplay) : std::nullopt;
    std::vector<ProcessRecord> records;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long long pid = std::strtoll(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        struct stat owner {};
        if (::stat(dir.c_str(), &owner) != 0 || owner.st_uid != me) continue;  // gone, or another user's
        // The name first: the environment and the start time are read only for the few
        // processes wanted, not for every browser tab and desktop service of the user's.
        auto name = executableName(dir);
        if (!name || (wanted && !wanted(*name))) continue;
        // Only the instances on this display: the same user may run a second desktop (VNC,
        // xrdp) with an instance that watches a dialer of its own. An environment that
        // cannot be read (the process is gone, or made itself unreadable) leaves the process
        // out: ending an instance of another desktop cannot be undone, and an instance of
        // this program on this display is always readable to its own user.
        const auto environment = readWhole(dir + "/environ");
        if (!environment || !sameDisplay(environmentValue(*environment, "DISPLAY"), myDisplay)) continue;
        auto started = startTime(dir, boot, ticks);
        if (!started) continue;
        records.push_back({pid, *name, *started});
    }
    ::closedir(proc);
    return records;
}

ThisProcess LinuxProcesses::thisProcess() {
    auto name = executableName("/proc/self");
    if (!name) throw std::runtime_error(errnoText("readlink(/proc/self/exe)"));
    return {static_cast<std::int64_t>(::getpid()), *name};
}

void LinuxProcesses::kill(std::int64_t pid, int /*exitCode*/) {
    // SIGKILL ends the process at once without letting it clean up; its status reads as
    // killed by signal 9, the exit code asked for.
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) return;
    const int error = errno;
    std::string text = std::string("kill(") + std::to_string(pid) + ", SIGKILL): " + std::strerror(error);
    auto reason = (error == ESRCH || error == EPERM) ? KillError::Reason::GoneOrDenied : KillError::Reason::Other;
    throw KillError(reason, text);
}

bool LinuxProcesses::isRunning(std::int64_t pid) {
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
    // A process ended but not yet waited for keeps its id: its state is Z.
    const auto stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    const auto end = stat->rfind(')');
    return end == std::string::npos || stat->compare(end, 3, ") Z") != 0;
}

namespace {
// The file this program was started from, as it is now. An upgrade renames a new file over
// the old one (as dpkg does), and the link then names the path with " (deleted)" added:
// that path holds the new version, which the restart starts. When nothing is left at the
// path, the running image itself, still reachable through the link, starts again.
std::string restartExecutable() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error(errnoText("readlink(/proc/self/exe)"));
    std::string path(self, static_cast<std::size_t>(n));
    if (::access(path.c_str(), X_OK) == 0 || !dropDeletedMark(path)) return path;
    return ::access(path.c_str(), X_OK) == 0 ? path : "/proc/self/exe";
}
}  // namespace

int LinuxProcesses::startSelfAndWait(const std::string& startPath, const std::vector<EnvironmentVariable>& environment) {
    std::string executable = restartExecutable();
    std::string argument = startPath;
    char* argv[] = {executable.data(), argument.data(), nullptr};
    // This environment, with the given variables in place of inherited ones; built here rather
    // than by setenv, which other threads' getenv could race with.
    std::vector<std::string> given;
    for (const EnvironmentVariable& variable : environment) given.push_back(variable.name + "=" + variable.value);
    const auto isGiven = [&](const char* entry) {
        return std::any_of(environment.begin(), environment.end(), [&](const EnvironmentVariable& variable) {
            return std::strncmp(entry, variable.name.c_str(), variable.name.size()) == 0 &&
                   entry[variable.name.size()] == '=';
        });
    };
    std::vector<char*> block;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isGiven(*entry)) block.push_back(*entry);
    }
    for (std::string& entry : given) block.push_back(entry.data());
    block.push_back(nullptr);
    pid_t child = 0;
    if (int rc = ::posix_spawn(&child, executable.c_str(), nullptr, nullptr, argv, block.data()); rc != 0) {
        throw std::runtime_error("posix_spawn(" + executable + "): " + std::strerror(rc));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error(errnoText("waitpid"));
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace platform::posix
