#include "platform/services.h"

#include <stdexcept>
#include <string>

namespace platform {
namespace {

Services theServices;

}  // namespace

void install(const Services& services) { theServices = services; }
const Services& installed() { return theServices; }

Screen& screen() { return installedOne(theServices.screen, "screen"); }
Input& input() { return installedOne(theServices.input, "input"); }
MouseListener& mouseListener() { return installedOne(theServices.mouseListener, "mouse listener"); }
Processes& processes() { return installedOne(theServices.processes, "process"); }
Audio& audio() { return installedOne(theServices.audio, "audio"); }
Clock& clock() { return installedOne(theServices.clock, "clock"); }
Output& output() { return installedOne(theServices.output, "output"); }
Files& files() { return installedOne(theServices.files, "files"); }
Threads& threads() { return installedOne(theServices.threads, "threads"); }
Attention& attention() { return installedOne(theServices.attention, "attention"); }

const std::string& executableFileName() {
    if (theServices.executableFileName.empty()) throw std::logic_error("no executable file name installed");
    return theServices.executableFileName;
}

void say(const std::string& line) { output().writeLine(line); }

}  // namespace platform
