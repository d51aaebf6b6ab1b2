#pragma once

#include <chrono>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(double seconds) = 0;
    // Seconds on a clock that only goes forward; only differences between two readings mean
    // anything.
    virtual double now() = 0;
    // The calendar day in local time: it changes at local midnight.
    virtual std::chrono::year_month_day localDay() = 0;
};

}  // namespace platform
