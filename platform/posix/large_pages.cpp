#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

std::shared_ptr<std::byte> largePageBlock(std::size_t bytes) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    const std::size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    // Mapped with room to start at a large-page boundary; what lies outside is given back.
    void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
    if (start > at) ::munmap(mapped, start - at);
    if (const std::uintptr_t end = at + length + kLargePage; end > start + length) {
        ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
    }
    // Only advice: where the system has no large pages to give, it maps 4 kB ones as always.
    ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return std::shared_ptr<std::byte>(reinterpret_cast<std::byte*>(start),
                                      [length](std::byte* block) { ::munmap(block, length); });
}

}  // namespace platform
