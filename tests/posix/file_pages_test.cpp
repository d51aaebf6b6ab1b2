// Which pages of its files a process has touched, read from its own page tables, and reading
// them back ahead after the system let them go.
#include "platform/posix/file_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::posix::filePagesInUse;
using platform::posix::PageRange;
using platform::posix::readAhead;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

bool covered(const std::vector<PageRange>& ranges, const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const PageRange& range : ranges) {
        if (at >= range.start && at < range.start + range.length) return true;
    }
    return false;
}

// A file of the given number of pages, each filled with its own number, mapped read-only.
class MappedFile {
public:
    explicit MappedFile(std::size_t pages) : size_(pages * kPage) {
        char name[] = "/tmp/file-pages-XXXXXX";
        const int fd = ::mkstemp(name);
        path_ = name;
        std::vector<char> content(size_);
        for (std::size_t page = 0; page < pages; ++page) content[page * kPage] = static_cast<char>(page);
        EXPECT_EQ(::write(fd, content.data(), size_), static_cast<ssize_t>(size_));
        ::fsync(fd);
        data_ = static_cast<const char*>(::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0));
        ::close(fd);
    }
    ~MappedFile() {
        ::munmap(const_cast<char*>(data_), size_);
        ::unlink(path_.c_str());
    }
    const char* page(std::size_t number) const { return data_ + number * kPage; }
    char touch(std::size_t number) const { return *static_cast<const volatile char*>(page(number)); }
    void remove() const { ::unlink(path_.c_str()); }
    std::size_t residentPages() const {
        std::vector<unsigned char> resident(size_ / kPage);
        ::mincore(const_cast<char*>(data_), size_, resident.data());
        std::size_t count = 0;
        for (unsigned char flags : resident) count += flags & 1;
        return count;
    }
    void* begin() const { return const_cast<char*>(data_); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::string path_;
    const char* data_ = nullptr;
};

TEST(FilePagesInUse, HoldTheTouchedPagesOfMappedFilesAndNoOtherMemory) {
    // 8 MB: the pages the system maps around a touched one (at most 2 MB, aligned) leave the
    // middle of the file untouched.
    MappedFile file(2048);
    file.touch(0);
    file.touch(2047);
    MappedFile removed(4);
    removed.touch(0);
    removed.remove();
    std::vector<char> heap(1 << 22, 1);

    const std::vector<PageRange> ranges = filePagesInUse();

    EXPECT_TRUE(covered(ranges, file.page(0)));
    EXPECT_TRUE(covered(ranges, file.page(2047)));
    EXPECT_FALSE(covered(ranges, file.page(1024)));
    EXPECT_FALSE(covered(ranges, removed.page(0)));  // its path no longer leads to it
    EXPECT_FALSE(covered(ranges, heap.data() + heap.size() / 2));
    // The code that was running, and a library's that ran before it.
    EXPECT_TRUE(covered(ranges, reinterpret_cast<const void*>(&filePagesInUse)));
    EXPECT_TRUE(covered(ranges, reinterpret_cast<const void*>(&::write)));
}

TEST(ReadAhead, BringsBackThePagesThatTheSystemLetGo) {
    // Large enough that the few pages the kernel still holds in its per-processor batches,
    // which it does not page out, leave most of the file to go.
    constexpr std::size_t kPages = 512;
    MappedFile file(kPages);
    for (std::size_t page = 0; page < kPages; ++page) file.touch(page);
    std::vector<PageRange> ranges;
    for (const PageRange& range : filePagesInUse()) {
        if (covered({range}, file.page(0))) ranges.push_back(range);
    }
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].length, file.size());

    // What memory pressure does to pages nobody touches for a while.
    if (::madvise(file.begin(), file.size(), MADV_PAGEOUT) != 0 || file.residentPages() > kPages / 2) {
        GTEST_SKIP() << "this kernel does not page out on request";
    }
    readAhead(ranges);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (file.residentPages() < kPages && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(file.residentPages(), kPages);
}

TEST(ReadAhead, PassesOverRangesNoLongerMapped) {
    std::vector<PageRange> ranges;
    {
        MappedFile file(4);
        file.touch(0);
        ranges = {{reinterpret_cast<std::uintptr_t>(file.begin()), file.size()}};
    }
    readAhead(ranges);
    readAhead({{0, kPage}});
}

}  // namespace
