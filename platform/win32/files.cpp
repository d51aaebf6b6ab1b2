#include "platform/win32/system.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/path_text.h"
#include "platform/win32/text.h"

namespace platform::win32 {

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

}  // namespace platform::win32
