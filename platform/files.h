#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// Forces a written file's content to the disk, so that a rename after it never leaves a
// file cut short. Throws std::runtime_error naming the call that failed.
void syncFileToDisk(const std::filesystem::path& file);

// The user's home directory.
std::filesystem::path homeDirectory();

// An environment variable as a path, or nothing when it is not set (set but empty gives an
// empty path). Wide characters on Windows, so that any user name works.
std::optional<std::filesystem::path> environmentPath(const char* name);

}  // namespace platform
