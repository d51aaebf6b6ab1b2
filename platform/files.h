#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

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
    // The whole content of one of the program's small files (the coordinates, the statistics,
    // the icon), or nothing when there is no file at the path. Only a plain file of at most
    // `largest` bytes is read: anything else (a named pipe, a device such as a link to
    // /dev/zero, a directory, a larger file) throws std::runtime_error "cannot read <path>:
    // it is ...", and a call that fails throws naming it. The file is opened without waiting
    // and asked what it is once open, so that nothing put at the path, even in between, can
    // hold the reader for ever or fill the process's memory.
    virtual std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t largest) = 0;
    // What a file that only grows (the start-error log) holds from byte `from` on, at most
    // `most` bytes of it, or nothing when there is no file at the path; read as readSmallFile
    // reads, and throwing as it does for anything but a plain file.
    virtual std::optional<std::string> readFilePart(const std::filesystem::path& file, std::uintmax_t from,
                                                    std::size_t most) = 0;
    // Appends text at the end of a plain file, created when missing, in one write. Opened
    // without waiting, like readSmallFile: anything else at the path throws "cannot write
    // <path>: it is ...", and a call that fails throws naming it.
    virtual void appendToFile(const std::filesystem::path& file, const std::string& text) = 0;
    // Runs `work` holding the lock of the lock file at the path (a plain file, created when
    // missing), which every instance of the program takes for the same work, on any desktop of
    // the user. Waits at most `longestWait` seconds for another instance to let it go, then
    // throws std::runtime_error without running `work`. The lock goes with the process.
    virtual void whileLocked(const std::filesystem::path& lockFile, double longestWait,
                             const std::function<void()>& work) = 0;
};

// What readSmallFile (appendToFile: "cannot write") says of a path that is no plain file,
// and of one that is too large: the same words on every platform.
enum class NotAFile { directory, namedPipe, device, socket, other };
std::runtime_error notAFileError(const std::filesystem::path& file, NotAFile kind, const char* doing = "read");
// Why whileLocked gave up.
std::runtime_error lockHeldError(const std::filesystem::path& lockFile, double longestWait);
std::runtime_error tooLargeError(const std::filesystem::path& file, std::uintmax_t size, std::size_t largest);
// The reading itself, for readSmallFile once the open file is known to be a plain one of
// `size` bytes, at most `largest`: readSome reads into the buffer given, up to its length, and
// gives how much it read (0 at the end). A file that grows past `largest` meanwhile is too large.
std::string readAtMost(const std::filesystem::path& file, std::uintmax_t size, std::size_t largest,
                       const std::function<std::size_t(char*, std::size_t)>& readSome);

}  // namespace platform
