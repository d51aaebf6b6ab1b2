#include "platform/sdl/audio.h"

// The program has its own entry point; SDL must not replace main.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#if CLERIVO_SDL_AT_FIRST_PROMPT
#include <dlfcn.h>
#endif

#include <stdexcept>
#include <string>

namespace platform::sdl {

struct SdlAudio::Api {
    decltype(&SDL_SetMainReady) setMainReady;
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_GetError) getError;
    decltype(&SDL_RWFromConstMem) rwFromConstMem;
    decltype(&Mix_OpenAudio) openAudio;
    decltype(&Mix_AllocateChannels) allocateChannels;
    decltype(&Mix_Playing) playing;
    decltype(&Mix_GetChunk) getChunk;
    decltype(&Mix_FreeChunk) freeChunk;
    decltype(&Mix_LoadWAV_RW) loadWav;
    decltype(&Mix_PlayChannelTimed) playChannelTimed;
};

namespace {

#if CLERIVO_SDL_AT_FIRST_PROMPT
// SDL2_mixer's soname; SDL2 comes with it as its dependency, and dlsym on the mixer's handle
// finds SDL2's functions there too.
constexpr const char* kMixer = "libSDL2_mixer-2.0.so.0";

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) throw std::runtime_error(std::string(kMixer) + " lacks " + name);
}

SdlAudio::Api loadApi() {
    // Kept loaded until the process ends: its audio thread runs from then on.
    void* library = ::dlopen(kMixer, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(std::string("cannot load ") + kMixer + ": " + ::dlerror());
    SdlAudio::Api api{};
    resolve(library, "SDL_SetMainReady", api.setMainReady);
    resolve(library, "SDL_SetHint", api.setHint);
    resolve(library, "SDL_InitSubSystem", api.initSubSystem);
    resolve(library, "SDL_GetError", api.getError);
    resolve(library, "SDL_RWFromConstMem", api.rwFromConstMem);
    resolve(library, "Mix_OpenAudio", api.openAudio);
    resolve(library, "Mix_AllocateChannels", api.allocateChannels);
    resolve(library, "Mix_Playing", api.playing);
    resolve(library, "Mix_GetChunk", api.getChunk);
    resolve(library, "Mix_FreeChunk", api.freeChunk);
    resolve(library, "Mix_LoadWAV_RW", api.loadWav);
    resolve(library, "Mix_PlayChannelTimed", api.playChannelTimed);
    return api;
}
#else
SdlAudio::Api loadApi() {
    return {&SDL_SetMainReady, &SDL_SetHint,    &SDL_InitSubSystem,    &SDL_GetError,
            &SDL_RWFromConstMem, &Mix_OpenAudio, &Mix_AllocateChannels, &Mix_Playing,
            &Mix_GetChunk,     &Mix_FreeChunk,  &Mix_LoadWAV_RW,       &Mix_PlayChannelTimed};
}
#endif

constexpr int kChannels = 8;

std::runtime_error failure(const SdlAudio::Api& sdl, const char* call) {
    return std::runtime_error(std::string(call) + ": " + sdl.getError());
}

}  // namespace

SdlAudio::SdlAudio() = default;
SdlAudio::~SdlAudio() = default;

void SdlAudio::play(std::vector<std::uint8_t> wave) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!api_) {
        auto api = std::make_unique<Api>(loadApi());
        api->setMainReady();  // main is the program's own (SDL_MAIN_HANDLED)
        // SDL's own handlers would turn SIGTERM and SIGINT into a quit event that nobody
        // reads: after the first prompt a logout or Ctrl+C would no longer end the program.
        api->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (api->initSubSystem(SDL_INIT_AUDIO) != 0) throw failure(*api, "SDL_InitSubSystem(audio)");
        if (api->openAudio(44100, AUDIO_S16SYS, 2, 2048) != 0) throw failure(*api, "Mix_OpenAudio");
        api->allocateChannels(kChannels);
        api_ = std::move(api);
    }
    const Api& sdl = *api_;
    // Free the prompts that have finished before adding another.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        bool playing = false;
        for (int channel = 0; channel < kChannels; ++channel) {
            playing = playing || (sdl.playing(channel) && sdl.getChunk(channel) == *it);
        }
        if (playing) {
            ++it;
        } else {
            sdl.freeChunk(*it);
            it = chunks_.erase(it);
        }
    }
    SDL_RWops* source = sdl.rwFromConstMem(wave.data(), static_cast<int>(wave.size()));
    if (source == nullptr) throw failure(sdl, "SDL_RWFromConstMem");
    Mix_Chunk* chunk = sdl.loadWav(source, 1);
    if (chunk == nullptr) throw failure(sdl, "Mix_LoadWAV_RW");
    if (sdl.playChannelTimed(-1, chunk, 0, -1) < 0) {
        sdl.freeChunk(chunk);
        throw failure(sdl, "Mix_PlayChannel");
    }
    chunks_.push_back(chunk);
}

}  // namespace platform::sdl
