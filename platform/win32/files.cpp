#include "platform/win32/system.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/path_text.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

struct OpenFile {
    Handle handle;
    std::uintmax_t size = 0;
};

std::size_t readSome(HANDLE handle, const std::filesystem::path& file, char* into, std::size_t room) {
    DWORD got = 0;
    if (!ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(room, MAXDWORD)), &got, nullptr)) {
        throw std::runtime_error(lastError("ReadFile(" + pathText(file) + ")"));
    }
    return static_cast<std::size_t>(got);
}

// One of the program's files, and only a file on a disk: a named pipe or a device (CON, NUL, a
// COM port) answers as it likes, and is named instead. With OPEN_EXISTING, a missing file gives
// no handle.
OpenFile openPlainFile(const std::filesystem::path& file, DWORD access, DWORD disposition, const char* doing) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory as well, so that it can be named as one.
    Handle handle(CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
        const DWORD error = GetLastError();
        if (disposition == OPEN_EXISTING && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            return {};
        }
        throw std::runtime_error("CreateFileW(" + pathText(file) + ") failed: " + describe(error));
    }
    switch (GetFileType(handle.value)) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_PIPE: throw notAFileError(file, NotAFile::namedPipe, doing);
        case FILE_TYPE_CHAR: throw notAFileError(file, NotAFile::device, doing);
        default: throw notAFileError(file, NotAFile::other, doing);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.value, &information)) {
        throw std::runtime_error(lastError("GetFileInformationByHandle(" + pathText(file) + ")"));
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw notAFileError(file, NotAFile::directory, doing);
    }
    const std::uintmax_t size = (std::uintmax_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return OpenFile{std::move(handle), size};
}

}  // namespace

void Win32Files::syncFileToDisk(const std::filesystem::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error(lastError("CreateFileW(" + pathText(file) + ")"));
    BOOL flushed = FlushFileBuffers(handle);
    std::string failure = flushed ? "" : lastError("FlushFileBuffers(" + pathText(file) + ")");
    CloseHandle(handle);
    if (!flushed) throw std::runtime_error(failure);
}

void Win32Files::replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw std::runtime_error(lastError("MoveFileExW(" + pathText(from) + ", " + pathText(to) + ")"));
    }
}

std::filesystem::path Win32Files::homeDirectory() {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') return profile;
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* path = _wgetenv(L"HOMEPATH");
    if (drive != nullptr && path != nullptr) return std::filesystem::path(drive) / path;
    throw std::runtime_error("the home directory is unknown: USERPROFILE is not set");
}

std::optional<std::filesystem::path> Win32Files::environmentPath(const char* name) {
    const wchar_t* value = _wgetenv(widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

std::optional<std::string> Win32Files::readSmallFile(const std::filesystem::path& file, std::size_t largest) {
    OpenFile open = openPlainFile(file, GENERIC_READ, OPEN_EXISTING, "read");
    if (!open.handle.valid()) return std::nullopt;
    return readAtMost(file, open.size, largest,
                      [&](char* into, std::size_t room) { return readSome(open.handle.value, file, into, room); });
}

std::optional<std::string> Win32Files::readFilePart(const std::filesystem::path& file, std::uintmax_t from,
                                                    std::size_t most) {
    OpenFile open = openPlainFile(file, GENERIC_READ, OPEN_EXISTING, "read");
    if (!open.handle.valid()) return std::nullopt;
    if (from >= open.size) return std::string();
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(from);
    if (!SetFilePointerEx(open.handle.value, at, nullptr, FILE_BEGIN)) {
        throw std::runtime_error(lastError("SetFilePointerEx(" + pathText(file) + ")"));
    }
    std::string part(static_cast<std::size_t>(std::min<std::uintmax_t>(most, open.size - from)), '\0');
    std::size_t have = 0;
    while (have < part.size()) {
        const std::size_t got = readSome(open.handle.value, file, part.data() + have, part.size() - have);
        if (got == 0) break;
        have += got;
    }
    part.resize(have);
    return part;
}

void Win32Files::appendToFile(const std::filesystem::path& file, const std::string& text) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, also
    // when another instance appends at the same time.
    OpenFile open = openPlainFile(file, FILE_APPEND_DATA, OPEN_ALWAYS, "write");
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, MAXDWORD));
        if (!WriteFile(open.handle.value, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            throw std::runtime_error(lastError("WriteFile(" + pathText(file) + ")"));
        }
        done += wrote;
    }
}

void Win32Files::whileLocked(const std::filesystem::path& lockFile, double longestWait,
                             const std::function<void()>& work) {
    OpenFile open = openPlainFile(lockFile, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, "lock");
    // Its first byte is the lock; LOCKFILE_FAIL_IMMEDIATELY and asking again bound the wait,
    // which a blocking LockFileEx does not.
    const ULONGLONG giveUp = GetTickCount64() + static_cast<ULONGLONG>(longestWait * 1000);
    OVERLAPPED first{};
    while (!LockFileEx(open.handle.value, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            throw std::runtime_error("LockFileEx(" + pathText(lockFile) + ") failed: " + describe(error));
        }
        if (GetTickCount64() >= giveUp) throw lockHeldError(lockFile, longestWait);
        Sleep(10);
        first = OVERLAPPED{};
    }
    struct Unlock {
        HANDLE handle;
        // Let go before the handle closes: the system frees a lock left at the close only
        // when it gets to it.
        ~Unlock() {
            OVERLAPPED region{};
            UnlockFileEx(handle, 0, 1, 0, &region);
        }
    } unlock{open.handle.value};
    work();
}

}  // namespace platform::win32
