#include "app/restart.h"

#include "platform/services.h"

namespace app {
namespace {
std::string theStartPath;
}

void setStartPath(std::string startPath) { theStartPath = std::move(startPath); }

void restart_script() { platform::processes().startSelfAndWait(theStartPath); }

}  // namespace app
