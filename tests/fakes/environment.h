#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Setting the environment in tests, on POSIX and on Windows (where the C runtime cannot
// hold a variable that is set but empty).
namespace fakes {

#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
inline constexpr bool kEmptyVariablesExist = false;
inline void setEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
inline void unsetEnv(const char* name) { _putenv_s(name, ""); }
inline void useUtc() {
    setEnv("TZ", "UTC0");
    _tzset();
}
#else
inline constexpr const char* kHomeVariable = "HOME";
inline constexpr bool kEmptyVariablesExist = true;
inline void setEnv(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
inline void unsetEnv(const char* name) { ::unsetenv(name); }
inline void useUtc() {
    setEnv("TZ", "UTC0");
    ::tzset();
}
#endif

}  // namespace fakes
