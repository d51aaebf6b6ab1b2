#include "platform/files.h"

#include <algorithm>

#include "platform/path_text.h"

namespace platform {
namespace {

std::runtime_error unreadable(const std::filesystem::path& file, const std::string& why) {
    return std::runtime_error("cannot read " + pathText(file) + ": " + why);
}

const char* kindText(NotAFile kind) {
    switch (kind) {
        case NotAFile::directory: return "it is a directory";
        case NotAFile::namedPipe: return "it is a named pipe (FIFO), not a file";
        case NotAFile::device: return "it is a device, not a file";
        case NotAFile::socket: return "it is a socket, not a file";
        case NotAFile::other: break;
    }
    return "it is not a plain file";
}

}  // namespace

std::runtime_error notAFileError(const std::filesystem::path& file, NotAFile kind, const char* doing) {
    return std::runtime_error("cannot " + std::string(doing) + " " + pathText(file) + ": " + kindText(kind));
}

std::runtime_error lockHeldError(const std::filesystem::path& lockFile, double longestWait) {
    return std::runtime_error("cannot lock " + pathText(lockFile) + ": another instance held it for more than " +
                              std::to_string(static_cast<int>(longestWait)) + " s");
}

std::runtime_error tooLargeError(const std::filesystem::path& file, std::uintmax_t size, std::size_t largest) {
    return unreadable(file, "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(largest) +
                                " that such a file can hold");
}

std::string readAtMost(const std::filesystem::path& file, std::uintmax_t size, std::size_t largest,
                       const std::function<std::size_t(char*, std::size_t)>& readSome) {
    if (size > largest) throw tooLargeError(file, size, largest);
    // Room for one byte more than it held when asked: a file that grows meanwhile is seen to.
    std::string content(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) {
            if (have > largest) throw tooLargeError(file, have, largest);
            content.resize(std::min(2 * have, largest + 1));
        }
        const std::size_t got = readSome(content.data() + have, content.size() - have);
        if (got == 0) break;
        have += got;
    }
    content.resize(have);
    return content;
}

}  // namespace platform
