#include "platform/win32/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform {

namespace win32 {
namespace {

// The user of a process, as a SID copied out of its token.
std::optional<std::vector<BYTE>> userOf(HANDLE process) {
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token.value)) return std::nullopt;
    DWORD size = 0;
    GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.value, TokenUser, buffer.data(), size, &size)) return std::nullopt;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<BYTE> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

double secondsSinceEpoch(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    // FILETIME counts 100 ns from 1601-01-01; the epoch is 11,644,473,600 s later.
    return static_cast<double>(ticks.QuadPart) / 1e7 - 11644473600.0;
}

std::wstring ownModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw std::runtime_error(lastError("GetModuleFileNameW"));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

bool isTheListedProcess(const std::wstring& listedName, const std::wstring& imagePath, double created,
                        double listedAt) {
    const auto separator = imagePath.find_last_of(L"\\/");
    const std::wstring image = separator == std::wstring::npos ? imagePath : imagePath.substr(separator + 1);
    return !image.empty() && created <= listedAt &&
           CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), listedName.c_str(),
                                static_cast<int>(listedName.size()), TRUE) == CSTR_EQUAL;
}

std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: double them there, and escape the quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

namespace {

// A process of the listing, opened to be ended later through this very handle: an id can
// be given to a new process as soon as the one listed under it has ended.
Handle openListed(DWORD pid) {
    Handle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid)};
    if (!process.valid()) process = Handle{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
    return process;
}

// The full path of a process's image; empty when it cannot be read.
std::wstring imagePathOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
            path.resize(length);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
}

// Now, in seconds since the epoch, on the clock that process creation times come from.
double systemTimeNow() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    return secondsSinceEpoch(now);
}

// This process's standard handles as inheritable copies for a child; none where it has none
// (started from a menu or at sign-in, a windowed program has none).
struct StandardHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    std::vector<Handle> copies;  // what the child inherits, the only handles it inherits

    StandardHandles() {
        input = inheritable(STD_INPUT_HANDLE);
        output = inheritable(STD_OUTPUT_HANDLE);
        error = inheritable(STD_ERROR_HANDLE);
    }
    bool any() const { return !copies.empty(); }

private:
    HANDLE inheritable(DWORD which) {
        HANDLE own = GetStdHandle(which);
        if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            return nullptr;
        }
        copies.emplace_back(copy);
        return copy;
    }
};

// A list of attributes that limits what a child inherits to the given handles.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialised_ = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            list_ = list;
        }
    }
    ~InheritedHandles() {
        if (initialised_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    // None when the system could not make the list.
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<BYTE> storage_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::vector<ProcessRecord> Win32Processes::list(const NameFilter& wanted) {
    listed_.clear();
    Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    if (snapshot.value == INVALID_HANDLE_VALUE) throw std::runtime_error(lastError("CreateToolhelp32Snapshot"));
    // Every process of the snapshot was made before this; one made later has an id reused.
    const double listedAt = systemTimeNow();
    DWORD mySession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &mySession);
    const auto me = userOf(GetCurrentProcess());

    std::vector<ProcessRecord> records;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.value, &entry); more; more = Process32NextW(snapshot.value, &entry)) {
        std::string name = narrow(entry.szExeFile);
        if (name.empty() || (wanted && !wanted(name))) continue;
        DWORD session = 0;
        if (!ProcessIdToSessionId(entry.th32ProcessID, &session) || session != mySession) continue;
        Handle process = openListed(entry.th32ProcessID);
        if (!process.valid()) continue;  // gone, or access refused
        const auto user = userOf(process.value);
        if (!me || !user || !EqualSid(const_cast<BYTE*>(me->data()), const_cast<BYTE*>(user->data()))) continue;
        FILETIME created, exited, kernel, userTime;
        if (!GetProcessTimes(process.value, &created, &exited, &kernel, &userTime)) continue;
        // The handle is of the process listed, not of one that took its id since.
        if (!isTheListedProcess(entry.szExeFile, imagePathOf(process.value), secondsSinceEpoch(created), listedAt)) {
            continue;
        }
        const auto pid = static_cast<std::int64_t>(entry.th32ProcessID);
        records.push_back({pid, name, secondsSinceEpoch(created)});
        listed_.insert_or_assign(pid, std::move(process));
    }
    return records;
}

ThisProcess Win32Processes::thisProcess() {
    const std::wstring path = ownModulePath();
    const auto separator = path.find_last_of(L"\\/");
    return {static_cast<std::int64_t>(GetCurrentProcessId()),
            narrow(separator == std::wstring::npos ? path : path.substr(separator + 1))};
}

bool Win32Processes::isRunning(std::int64_t pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    // A process of another user's that does not let itself be opened runs all the same.
    if (!process.valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD status = STILL_ACTIVE;
    return !GetExitCodeProcess(process.value, &status) || status == STILL_ACTIVE;
}

void Win32Processes::kill(std::int64_t pid, int exitCode) {
    const std::string call = "TerminateProcess(" + std::to_string(pid) + ")";
    // Through the handle of the listing, never by the id again: the process checked is the
    // one ended, even when its id has gone to another since.
    const auto listed = listed_.find(pid);
    if (listed == listed_.end()) {
        throw KillError(KillError::Reason::Other, call + ": the process is not among those listed last");
    }
    const HANDLE process = listed->second.value;
    DWORD status = STILL_ACTIVE;
    if (GetExitCodeProcess(process, &status) && status != STILL_ACTIVE) {
        throw KillError(KillError::Reason::GoneOrDenied, call + ": the process has already ended");
    }
    if (!TerminateProcess(process, static_cast<UINT>(exitCode))) {
        DWORD error = GetLastError();
        auto reason = (error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED)
                          ? KillError::Reason::GoneOrDenied
                          : KillError::Reason::Other;
        throw KillError(reason, call + " failed: " + describe(error));
    }
}

int Win32Processes::startSelfAndWait(const std::string& startPath, const std::vector<EnvironmentVariable>& environment) {
    const std::wstring executable = ownModulePath();
    std::wstring commandLine = quoteArgument(executable) + L" " + quoteArgument(widen(startPath));
    // The standard handles go on to the new instance (a pipe or a file that standard output
    // is redirected to keeps getting its lines), and no other handle of this process does.
    StandardHandles standard;
    std::vector<HANDLE> inherited;
    for (const Handle& copy : standard.copies) inherited.push_back(copy.value);
    InheritedHandles limited(inherited);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    DWORD flags = 0;
    if (standard.any()) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard.input;
        startup.StartupInfo.hStdOutput = standard.output;
        startup.StartupInfo.hStdError = standard.error;
        if (limited.list() != nullptr) {
            startup.lpAttributeList = limited.list();
            startup.StartupInfo.cb = sizeof startup;
            flags = EXTENDED_STARTUPINFO_PRESENT;
        }
    }
    PROCESS_INFORMATION started{};
    // Same environment and working directory: both are inherited when not given. The given
    // variables go into this process's own block first (the system serialises access to it).
    for (const EnvironmentVariable& variable : environment) {
        SetEnvironmentVariableW(widen(variable.name).c_str(), widen(variable.value).c_str());
    }
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, standard.any() ? TRUE : FALSE, flags,
                        nullptr, nullptr, &startup.StartupInfo, &started)) {
        throw std::runtime_error(lastError("CreateProcessW(" + narrow(executable) + ")"));
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(started.hProcess, &exitCode);
    CloseHandle(started.hProcess);
    return static_cast<int>(exitCode);
}

}  // namespace win32
}  // namespace platform
