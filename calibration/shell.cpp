#include "calibration/shell.h"

#include <stdexcept>

namespace calibration {
namespace {

Shell theShell;

}  // namespace

void installShell(const Shell& shell) { theShell = shell; }
const Shell& installedShell() { return theShell; }

Window& window() {
    if (theShell.window == nullptr) throw std::logic_error("no window installed");
    return *theShell.window;
}

Restart& restart() {
    if (theShell.restart == nullptr) throw std::logic_error("no restart installed");
    return *theShell.restart;
}

}  // namespace calibration
