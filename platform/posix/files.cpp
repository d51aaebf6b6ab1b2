#include "platform/posix/system.h"

#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/stat.h>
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

struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

NotAFile kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return NotAFile::directory;
    if (S_ISFIFO(mode)) return NotAFile::namedPipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return NotAFile::device;
    if (S_ISSOCK(mode)) return NotAFile::socket;
    return NotAFile::other;
}

std::runtime_error callError(const char* call, const std::filesystem::path& path) {
    return std::runtime_error(std::string(call) + "(" + path.string() + "): " + std::strerror(errno));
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

std::optional<std::string> PosixFiles::readSmallFile(const std::filesystem::path& file, std::size_t largest) {
    // Without O_NONBLOCK the open of a named pipe waits for a writer, for ever.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw callError("open", file);
    }
    OpenFile open{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw callError("fstat", file);
    if (!S_ISREG(status.st_mode)) throw notAFileError(file, kindOf(status.st_mode));
    return readAtMost(file, static_cast<std::uintmax_t>(status.st_size), largest, [&](char* into, std::size_t room) {
        for (;;) {
            const ssize_t got = ::read(fd, into, room);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) throw callError("read", file);
        }
    });
}

}  // namespace platform::posix
