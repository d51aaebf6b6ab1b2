#include "platform/win32/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/win32/text.h"

namespace platform {

namespace win32 {
namespace {

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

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

std::vector<ProcessRecord> Win32Processes::list(const NameFilter& wanted) {
    Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    if (snapshot.value == INVALID_HANDLE_VALUE) throw std::runtime_error(lastError("CreateToolhelp32Snapshot"));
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
        Handle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)};
        if (process.value == nullptr) continue;  // gone, or access refused
        const auto user = userOf(process.value);
        if (!me || !user || !EqualSid(const_cast<BYTE*>(me->data()), const_cast<BYTE*>(user->data()))) continue;
        FILETIME created, exited, kernel, userTime;
        if (!GetProcessTimes(process.value, &created, &exited, &kernel, &userTime)) continue;
        records.push_back({static_cast<std::int64_t>(entry.th32ProcessID), name, secondsSinceEpoch(created)});
    }
    return records;
}

ThisProcess Win32Processes::thisProcess() {
    const std::wstring path = ownModulePath();
    const auto separator = path.find_last_of(L"\\/");
    return {static_cast<std::int64_t>(GetCurrentProcessId()),
            narrow(separator == std::wstring::npos ? path : path.substr(separator + 1))};
}

void Win32Processes::kill(std::int64_t pid, int exitCode) {
    const std::string call = "TerminateProcess(" + std::to_string(pid) + ")";
    Handle process{OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid))};
    DWORD status = STILL_ACTIVE;
    if (process.value != nullptr && GetExitCodeProcess(process.value, &status) && status != STILL_ACTIVE) {
        throw KillError(KillError::Reason::GoneOrDenied, call + ": the process has already ended");
    }
    if (process.value == nullptr || !TerminateProcess(process.value, static_cast<UINT>(exitCode))) {
        DWORD error = GetLastError();
        auto reason = (error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED)
                          ? KillError::Reason::GoneOrDenied
                          : KillError::Reason::Other;
        throw KillError(reason, call + " failed: " + describe(error));
    }
}

int Win32Processes::startSelfAndWait(const std::string& startPath, const std::string& handover) {
    const std::wstring executable = ownModulePath();
    std::wstring commandLine = quoteArgument(executable) + L" " + quoteArgument(widen(startPath));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Same environment and working directory: both are inherited when not given. The handover
    // goes into this process's own block first (the system serialises access to it).
    SetEnvironmentVariableW(widen(kHandoverVariable).c_str(), handover.empty() ? nullptr : widen(handover).c_str());
    if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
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
