#include "platform/large_pages.h"

#include <windows.h>

namespace platform {

// Large pages need a privilege that a user's account does not hold: ordinary pages, which the
// system zeroes as each is first touched.
std::shared_ptr<std::byte> largePageBlock(std::size_t bytes) {
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) return nullptr;
    return std::shared_ptr<std::byte>(static_cast<std::byte*>(block),
                                      [](std::byte* pages) { ::VirtualFree(pages, 0, MEM_RELEASE); });
}

}  // namespace platform
