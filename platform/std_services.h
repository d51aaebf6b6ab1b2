#pragma once

#include "platform/clock.h"
#include "platform/output.h"

namespace platform {

// Sleeping and standard output need nothing beyond the C++ library.
class SteadyClock : public Clock {
public:
    void sleep(double seconds) override;
    double now() override;
    std::chrono::year_month_day localDay() override;
};

class StdOutput : public Output {
public:
    void writeLine(const std::string& line) override;
};

}  // namespace platform
