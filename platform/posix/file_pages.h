#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::posix {

// A run of pages of this process's address space, in a mapping of a file.
struct PageRange {
    std::uintptr_t start = 0;
    std::size_t length = 0;
};

// The pages of this process's mappings of regular files (the program, its libraries and
// plugins, fonts, read-only data) that it has touched so far: those its page tables hold.
// Mappings of shared memory, of devices and of removed files are left out.
std::vector<PageRange> filePagesInUse();

// Asks the system to read these pages of their files into memory, without waiting for the
// reads. Ranges no longer mapped are passed over.
void readAhead(const std::vector<PageRange>& ranges);

}  // namespace platform::posix
