#pragma once

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/mouse_listener.h"
#include "platform/output.h"
#include "platform/processes.h"
#include "platform/screen.h"

namespace platform {

// The process-wide platform services: installed once at start (the real adapters) or by a
// test (fakes), then reached through the accessors below.
struct Services {
    Screen* screen = nullptr;
    Input* input = nullptr;
    MouseListener* mouseListener = nullptr;
    Processes* processes = nullptr;
    Audio* audio = nullptr;
    Clock* clock = nullptr;
    Output* output = nullptr;
};

void install(const Services& services);

// Each throws std::logic_error when its service was not installed.
Screen& screen();
Input& input();
MouseListener& mouseListener();
Processes& processes();
Audio& audio();
Clock& clock();
Output& output();

}  // namespace platform
