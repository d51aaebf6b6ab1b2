#include "calibration/shell.h"

#include "platform/services.h"

namespace calibration {
namespace {

Shell theShell;

}  // namespace

void installShell(const Shell& shell) { theShell = shell; }
const Shell& installedShell() { return theShell; }

Window& window() { return platform::installedOne(theShell.window, "window"); }
Restart& restart() { return platform::installedOne(theShell.restart, "restart"); }

}  // namespace calibration
