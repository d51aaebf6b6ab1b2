#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

std::string narrow(const std::wstring& text);  // UTF-16 to UTF-8
std::wstring widen(const std::string& text);   // UTF-8 to UTF-16

// "Call(arguments) failed: <the system's description of GetLastError()>".
std::string lastError(const std::string& call);
std::string describe(DWORD code);

}  // namespace platform::win32
