#include "platform/large_pages.h"

#include <new>

namespace platform {

// Large pages need a privilege that a user's account does not hold: ordinary memory.
std::shared_ptr<std::byte> largePageBlock(std::size_t bytes) {
    return std::shared_ptr<std::byte>(new (std::nothrow) std::byte[bytes](), std::default_delete<std::byte[]>());
}

}  // namespace platform
