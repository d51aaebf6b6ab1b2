#pragma once

#include <cstdint>
#include <vector>

namespace platform {

class Audio {
public:
    virtual ~Audio() = default;
    // Plays a RIFF WAVE once without waiting. The output is opened at the first call and
    // kept until the process ends. Throws std::runtime_error when it cannot play.
    virtual void play(std::vector<std::uint8_t> wave) = 0;
};

}  // namespace platform
