#include "platform/services.h"

#include <stdexcept>
#include <string>

namespace platform {
namespace {

Services installed;

template <class T>
T& require(T* service, const char* name) {
    if (service == nullptr) throw std::logic_error(std::string("no ") + name + " service installed");
    return *service;
}

}  // namespace

void install(const Services& services) { installed = services; }

Screen& screen() { return require(installed.screen, "screen"); }
Input& input() { return require(installed.input, "input"); }
MouseListener& mouseListener() { return require(installed.mouseListener, "mouse listener"); }
Processes& processes() { return require(installed.processes, "process"); }
Audio& audio() { return require(installed.audio, "audio"); }
Clock& clock() { return require(installed.clock, "clock"); }
Output& output() { return require(installed.output, "output"); }

}  // namespace platform
