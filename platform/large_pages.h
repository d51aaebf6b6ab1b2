#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// Zeroed memory for data that a start writes once and then keeps (decoded pictures), which
// the system may back with large pages: where the first write to each fresh 4 kB page costs a
// page fault (on a virtual machine a costly one), a 2 MB page costs one for all of them.
// Null when no memory can be had.
std::shared_ptr<std::byte> largePageBlock(std::size_t bytes);

}  // namespace platform
