#pragma once

#include <mutex>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace platform::sdl {

// Voice prompts through SDL2_mixer on the default audio output, opened at the first prompt
// and kept until the process ends. Prompts play on free channels, so two may overlap.
class SdlAudio : public Audio {
public:
    void play(std::vector<std::uint8_t> wave) override;

private:
    std::mutex mutex_;
    bool opened_ = false;
    std::vector<Mix_Chunk*> chunks_;  // kept while they may still be playing
};

}  // namespace platform::sdl
