#pragma once

#include <filesystem>

namespace platform {

// Forces a written file's content to the disk, so that a rename after it never leaves a
// file cut short. Throws std::runtime_error naming the call that failed.
void syncFileToDisk(const std::filesystem::path& file);

// The user's home directory.
std::filesystem::path homeDirectory();

}  // namespace platform
