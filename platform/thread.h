#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Starts a background thread with a stack of the given size. Nobody joins it and it does not
// keep the process alive. Throws std::runtime_error when the thread cannot be made.
void startDetachedThread(std::size_t stackBytes, std::function<void()> body);

}  // namespace platform
