#include "platform/win32/system.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/path_text.h"
#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

struct OpenFile {
    HANDLE handle;
    ~OpenFile() { CloseHandle(handle); }
};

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
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory as well, so that it can be named as one.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw std::runtime_error("CreateFileW(" + pathText(file) + ") failed: " + describe(error));
    }
    OpenFile open{handle};
    // A named pipe or a device (CON, NUL, a COM port) answers reads as it likes: only a file
    // on a disk is read.
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_PIPE: throw notAFileError(file, NotAFile::namedPipe);
        case FILE_TYPE_CHAR: throw notAFileError(file, NotAFile::device);
        default: throw notAFileError(file, NotAFile::other);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        throw std::runtime_error(lastError("GetFileInformationByHandle(" + pathText(file) + ")"));
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw notAFileError(file, NotAFile::directory);
    const std::uintmax_t size = (std::uintmax_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return readAtMost(file, size, largest, [&](char* into, std::size_t room) {
        DWORD got = 0;
        if (!ReadFile(handle, into, static_cast<DWORD>(std::min<std::size_t>(room, MAXDWORD)), &got, nullptr)) {
            throw std::runtime_error(lastError("ReadFile(" + pathText(file) + ")"));
        }
        return static_cast<std::size_t>(got);
    });
}

}  // namespace platform::win32
