#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

// Setting the environment in tests, on POSIX and on Windows (where the C runtime cannot
// hold a variable that is set but empty). Values are paths: on Windows they go through the
// wide environment, so that a profile such as C:\Users\Zoë stays intact whatever the code
// page.
namespace fakes {

#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
inline constexpr bool kEmptyVariablesExist = false;
inline std::wstring wideName(const char* name) { return std::filesystem::path(name).wstring(); }
inline void setEnv(const char* name, const std::filesystem::path& value) {
    _wputenv_s(wideName(name).c_str(), value.c_str());
}
inline void unsetEnv(const char* name) { _wputenv_s(wideName(name).c_str(), L""); }
inline std::optional<std::filesystem::path> getEnv(const char* name) {
    const wchar_t* value = _wgetenv(wideName(name).c_str());
    return value ? std::optional<std::filesystem::path>(value) : std::nullopt;
}
inline void useUtc() {
    setEnv("TZ", "UTC0");
    _tzset();
}
#else
inline constexpr const char* kHomeVariable = "HOME";
inline constexpr bool kEmptyVariablesExist = true;
inline void setEnv(const char* name, const std::filesystem::path& value) { ::setenv(name, value.c_str(), 1); }
inline void unsetEnv(const char* name) { ::unsetenv(name); }
inline std::optional<std::filesystem::path> getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::filesystem::path>(value) : std::nullopt;
}
inline void useUtc() {
    setEnv("TZ", "UTC0");
    ::tzset();
}
#endif

}  // namespace fakes
