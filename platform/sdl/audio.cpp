#include "platform/sdl/audio.h"

// The program has its own entry point; SDL must not replace main.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <stdexcept>
#include <string>

namespace platform::sdl {
namespace {

std::runtime_error failure(const char* call) { return std::runtime_error(std::string(call) + ": " + Mix_GetError()); }

}  // namespace

void SdlAudio::play(std::vector<std::uint8_t> wave) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) {
        SDL_SetMainReady();  // main is the program's own (SDL_MAIN_HANDLED)
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw std::runtime_error(std::string("SDL_InitSubSystem(audio): ") + SDL_GetError());
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) throw failure("Mix_OpenAudio");
        Mix_AllocateChannels(8);
        opened_ = true;
    }
    // Free the prompts that have finished before adding another.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        bool playing = false;
        for (int channel = 0; channel < 8; ++channel) {
            playing = playing || (Mix_Playing(channel) && Mix_GetChunk(channel) == *it);
        }
        if (playing) {
            ++it;
        } else {
            Mix_FreeChunk(*it);
            it = chunks_.erase(it);
        }
    }
    SDL_RWops* source = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
    if (source == nullptr) throw std::runtime_error(std::string("SDL_RWFromConstMem: ") + SDL_GetError());
    Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
    if (chunk == nullptr) throw failure("Mix_LoadWAV_RW");
    if (Mix_PlayChannel(-1, chunk, 0) < 0) {
        Mix_FreeChunk(chunk);
        throw failure("Mix_PlayChannel");
    }
    chunks_.push_back(chunk);
}

}  // namespace platform::sdl
