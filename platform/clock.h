#pragma once

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(double seconds) = 0;
    // Seconds on a clock that only goes forward; only differences between two readings mean
    // anything.
    virtual double now() = 0;
};

}  // namespace platform
