#pragma once

#include <stdexcept>
#include <string>

#include "platform/attention.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/mouse_listener.h"
#include "platform/output.h"
#include "platform/processes.h"
#include "platform/screen.h"
#include "platform/threads.h"

namespace platform {

// Every facility the program reaches below its shell, installed once: the platform's real
// adapters at start, or one set of fakes by a test.
struct Services {
    Screen* screen = nullptr;
    Input* input = nullptr;
    MouseListener* mouseListener = nullptr;
    Processes* processes = nullptr;
    Audio* audio = nullptr;
    Clock* clock = nullptr;
    Output* output = nullptr;
    Files* files = nullptr;
    Threads* threads = nullptr;
    Attention* attention = nullptr;
    // The file name of this program's executable ("Clerivo" or "Clerivo.exe").
    std::string executableFileName;
};

// The service, or std::logic_error naming it when none was installed.
template <class T>
T& installedOne(T* service, const char* name) {
    if (service == nullptr) throw std::logic_error(std::string("no ") + name + " service installed");
    return *service;
}

void install(const Services& services);
// The installed set, for a caller that adds the shell's pieces to a platform's adapters.
const Services& installed();

// Each throws std::logic_error when its service was not installed.
Screen& screen();
Input& input();
MouseListener& mouseListener();
Processes& processes();
Audio& audio();
Clock& clock();
Output& output();
Files& files();
Threads& threads();
Attention& attention();
const std::string& executableFileName();

// A line on standard output.
void say(const std::string& line);

}  // namespace platform
