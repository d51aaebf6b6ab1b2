#include "app/restart.h"

#include "platform/services.h"

namespace app {

void SelfRestart::restart_script() { platform::processes().startSelfAndWait(startPath_); }

}  // namespace app
