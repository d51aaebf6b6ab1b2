#pragma once

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(double seconds) = 0;
};

}  // namespace platform
