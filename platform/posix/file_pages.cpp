#include "platform/posix/file_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::posix {
namespace {

struct FileMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The readable mappings of regular files, from /proc/self/maps ("start-end perms offset
// device inode path"). A path that no longer leads to the mapped file (a removed or replaced
// file, a shared memory segment, a memfd) or that leads to a device is left out.
std::vector<FileMapping> readableFileMappings() {
    std::vector<FileMapping> mappings;
    std::ifstream maps("/proc/self/maps");
    std::string line, lastPath;
    unsigned long long lastInode = 0;
    bool lastIsRegularFile = false;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> perms >> offset >> device >> inode) || inode == 0 || perms.empty() ||
            perms[0] != 'r') {
            continue;
        }
        std::getline(fields >> std::ws, path);
        // A library's four or five mappings come one after another: its file is looked at once.
        if (path != lastPath || inode != lastInode) {
            struct stat file {};
            lastIsRegularFile = !path.empty() && path[0] == '/' && ::stat(path.c_str(), &file) == 0 &&
                                S_ISREG(file.st_mode) && file.st_ino == inode;
            lastPath = path;
            lastInode = inode;
        }
        if (!lastIsRegularFile) continue;
        FileMapping mapping;
        const char* const end = range.data() + range.size();
        const auto [dash, startRead] = std::from_chars(range.data(), end, mapping.start, 16);
        if (startRead != std::errc() || dash == end || *dash != '-' ||
            std::from_chars(dash + 1, end, mapping.end, 16).ec != std::errc() || mapping.end <= mapping.start) {
            continue;
        }
        mappings.push_back(mapping);
    }
    return mappings;
}

}  // namespace

std::vector<PageRange> filePagesInUse() {
    std::vector<PageRange> ranges;
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return ranges;
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::uint64_t kPresent = 1ull << 63;
    std::vector<std::uint64_t> entries;
    for (const FileMapping& mapping : readableFileMappings()) {
        // One 64-bit entry per page of the address space, at the page's number times 8.
        entries.resize((mapping.end - mapping.start) / page);
        const std::size_t bytes = entries.size() * sizeof(std::uint64_t);
        if (::pread(pagemap, entries.data(), bytes, static_cast<off_t>(mapping.start / page * 8)) !=
            static_cast<ssize_t>(bytes)) {
            continue;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!(entries[i] & kPresent)) continue;
            const std::uintptr_t at = mapping.start + i * page;
            if (!ranges.empty() && ranges.back().start + ranges.back().length == at) {
                ranges.back().length += page;
            } else {
                ranges.push_back({at, page});
            }
        }
    }
    ::close(pagemap);
    return ranges;
}

void readAhead(const std::vector<PageRange>& ranges) {
    for (const PageRange& range : ranges) {
        ::madvise(reinterpret_cast<void*>(range.start), range.length, MADV_WILLNEED);
    }
}

}  // namespace platform::posix
