#pragma once

#include <string>

namespace app {

// Argument 0 exactly as this instance was given it; set by the entry.
void setStartPath(std::string startPath);

// Starts a new instance and waits for it. The new instance's sweep ends this process while
// it waits, so in normal operation this never returns.
void restart_script();

}  // namespace app
