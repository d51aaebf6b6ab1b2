#pragma once

#include <string>

namespace platform {

// Standard output, flushed line by line.
class Output {
public:
    virtual ~Output() = default;
    virtual void writeLine(const std::string& line) = 0;
};

}  // namespace platform
