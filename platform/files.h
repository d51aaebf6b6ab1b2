#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The file system and environment beyond what the C++ library does the same everywhere.
class Files {
public:
    virtual ~Files() = default;
    // Forces a written file's content to the disk, so that a rename after it never leaves a
    // file cut short. Throws std::runtime_error naming the call that failed.
    virtual void syncFileToDisk(const std::filesystem::path& file) = 0;
    // Renames a file over another in one step and makes the rename itself last through a
    // power cut: afterwards `to` holds either what it held before or what `from` held.
    // Throws std::runtime_error naming the call that failed.
    virtual void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The user's home directory.
    virtual std::filesystem::path homeDirectory() = 0;
    // An environment variable as a path, or nothing when it is not set (set but empty gives
    // an empty path). Wide characters on Windows, so that any user name works.
    virtual std::optional<std::filesystem::path> environmentPath(const char* name) = 0;
};

}  // namespace platform
