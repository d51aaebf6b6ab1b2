#include "platform/posix/system.h"

#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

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
    off_t size;
    OpenFile(int fd, off_t size) : fd(fd), size(size) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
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

std::size_t readSome(int fd, const std::filesystem::path& file, char* into, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(fd, into, room);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw callError("read", file);
    }
}

// One of the program's files, opened without waiting (without O_NONBLOCK the open of a named
// pipe waits for the other end, for ever) and then asked what it is: only a plain file is
// given, nothing when there is none to read, and whatever else is there is named.
std::optional<OpenFile> openPlainFile(const std::filesystem::path& file, int flags, const char* doing) {
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        if (errno == ENOENT && (flags & O_CREAT) == 0) return std::nullopt;
        // A socket cannot be opened at all, nor a named pipe for writing that nobody reads, nor
        // a directory for writing: named for what they are.
        const int error = errno;
        struct stat status {};
        if ((error == ENXIO || error == EISDIR) && ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            throw notAFileError(file, kindOf(status.st_mode), doing);
        }
        errno = error;
        throw callError("open", file);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throw callError("fstat", file);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw notAFileError(file, kindOf(status.st_mode), doing);
    }
    return std::optional<OpenFile>(std::in_place, fd, status.st_size);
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
    const auto open = openPlainFile(file, O_RDONLY, "read");
    if (!open) return std::nullopt;
    return readAtMost(file, static_cast<std::uintmax_t>(open->size), largest,
                      [&](char* into, std::size_t room) { return readSome(open->fd, file, into, room); });
}

std::optional<std::string> PosixFiles::readFilePart(const std::filesystem::path& file, std::uintmax_t from,
                                                    std::size_t most) {
    const auto open = openPlainFile(file, O_RDONLY, "read");
    if (!open) return std::nullopt;
    if (from >= static_cast<std::uintmax_t>(open->size)) return std::string();
    if (::lseek(open->fd, static_cast<off_t>(from), SEEK_SET) < 0) throw callError("lseek", file);
    std::string part(std::min<std::uintmax_t>(most, static_cast<std::uintmax_t>(open->size) - from), '\0');
    std::size_t have = 0;
    while (have < part.size()) {
        const std::size_t got = readSome(open->fd, file, part.data() + have, part.size() - have);
        if (got == 0) break;
        have += got;
    }
    part.resize(have);
    return part;
}

void PosixFiles::appendToFile(const std::filesystem::path& file, const std::string& text) {
    const auto open = openPlainFile(file, O_WRONLY | O_APPEND | O_CREAT, "write");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(open->fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw callError("write", file);
        done += static_cast<std::size_t>(wrote);
    }
}

void PosixFiles::whileLocked(const std::filesystem::path& lockFile, double longestWait,
                             const std::function<void()>& work) {
    const auto open = openPlainFile(lockFile, O_RDWR | O_CREAT, "lock");
    // Another instance holds it only for a read and a write of a small file: ask again
    // shortly rather than wait in flock, which no time bounds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(longestWait);
    while (::flock(open->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw callError("flock", lockFile);
        if (std::chrono::steady_clock::now() >= giveUp) throw lockHeldError(lockFile, longestWait);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closing the file lets the lock go, whichever way the work ends.
    work();
}

}  // namespace platform::posix
