#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace platform::sdl {

// Voice prompts through SDL2_mixer on the default audio output, opened at the first prompt
// and kept until the process ends. Prompts play on free channels, so two may overlap.
// Where SDL2 and SDL2_mixer are shared libraries they are loaded at the first prompt too:
// a start that plays none (every restart while watching) maps none of the forty-odd
// libraries they bring along (sound servers, codecs), and its window comes up sooner.
class SdlAudio : public Audio {
public:
    SdlAudio();
    ~SdlAudio() override;
    void play(std::vector<std::uint8_t> wave) override;

    struct Api;  // the SDL calls made, loaded or linked

private:
    std::mutex mutex_;
    std::unique_ptr<Api> api_;  // set once the output is open
    std::vector<Mix_Chunk*> chunks_;  // kept while they may still be playing
};

}  // namespace platform::sdl
