#pragma once

#include <cstddef>
#include <functional>

namespace platform {

class Threads {
public:
    virtual ~Threads() = default;
    // Starts a background thread with a stack of the given size. Nobody joins it and it does
    // not keep the process alive. Throws std::runtime_error when the thread cannot be made.
    virtual void startDetached(std::size_t stackBytes, std::function<void()> body) = 0;
};

}  // namespace platform
