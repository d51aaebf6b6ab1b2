#include "platform/services.h"

#include <stdexcept>
#include <string>

namespace platform {
namespace {

Services theServices;

template <class T>
T& require(T* service, const char* name) {
    if (service == nullptr) throw std::logic_error(std::string("no ") + name + " service installed");
    return *service;
}

}  // namespace

void install(const Services& services) { theServices = services; }
const Services& installed() { return theServices; }

Screen& screen() { return require(theServices.screen, "screen"); }
Input& input() { return require(theServices.input, "input"); }
MouseListener& mouseListener() { return require(theServices.mouseListener, "mouse listener"); }
Processes& processes() { return require(theServices.processes, "process"); }
Audio& audio() { return require(theServices.audio, "audio"); }
Clock& clock() { return require(theServices.clock, "clock"); }
Output& output() { return require(theServices.output, "output"); }
Files& files() { return require(theServices.files, "files"); }
Threads& threads() { return require(theServices.threads, "threads"); }
Attention& attention() { return require(theServices.attention, "attention"); }

const std::string& executableFileName() {
    if (theServices.executableFileName.empty()) throw std::logic_error("no executable file name installed");
    return theServices.executableFileName;
}

void say(const std::string& line) { output().writeLine(line); }

}  // namespace platform
