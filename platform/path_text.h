#pragma once

#include <filesystem>
#include <string>

namespace platform {

// A path as UTF-8 text, for messages and for Qt. path::string() goes through the ANSI code
// page under MSVC, which cannot hold every user name (C:\Users\Zoë); u8string() holds any.
inline std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
