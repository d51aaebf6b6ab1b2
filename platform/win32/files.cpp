#include "platform/files.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/win32/text.h"

namespace platform {

void syncFileToDisk(const std::filesystem::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error(win32::lastError("CreateFileW(" + file.string() + ")"));
    BOOL flushed = FlushFileBuffers(handle);
    std::string failure = flushed ? "" : win32::lastError("FlushFileBuffers(" + file.string() + ")");
    CloseHandle(handle);
    if (!flushed) throw std::runtime_error(failure);
}

std::filesystem::path homeDirectory() {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') return profile;
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* path = _wgetenv(L"HOMEPATH");
    if (drive != nullptr && path != nullptr) return std::filesystem::path(drive) / path;
    throw std::runtime_error("the home directory is unknown: USERPROFILE is not set");
}

std::optional<std::filesystem::path> environmentPath(const char* name) {
    const wchar_t* value = _wgetenv(win32::widen(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace platform
