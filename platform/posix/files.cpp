#include "platform/posix/system.h"

#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform::posix {

namespace {

// Forces a file's or a directory's content to the disk.
void syncToDisk(const std::filesystem::path& path, int openFlags) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | openFlags);
    if (fd < 0) throw std::runtime_error("open(" + path.string() + "): " + std::strerror(errno));
    int rc = ::fsync(fd);
    int error = errno;
    ::close(fd);
    if (rc != 0) throw std::runtime_error("fsync(" + path.string() + "): " + std::strerror(error));
}

}  // namespace

void PosixFiles::syncFileToDisk(const std::filesystem::path& file) { syncToDisk(file, 0); }

void PosixFiles::replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw std::runtime_error("rename(" + from.string() + ", " + to.string() + "): " + std::strerror(errno));
    }
    // The new name is an entry of the directory: only the directory's own sync puts it on
    // the disk, so that a power cut cannot bring back the old file or no file at all.
    syncToDisk(to.has_parent_path() ? to.parent_path() : ".", O_DIRECTORY);
}

std::optional<std::filesystem::path> PosixFiles::environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path PosixFiles::homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw std::runtime_error("the home directory is unknown: HOME is not set and getpwuid found no entry");
}

}  // namespace platform::posix
