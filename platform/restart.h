#pragma once

namespace platform {

// The program's self-restart, installed by the application shell: starts a new instance
// and waits for it. The new instance's sweep ends this process while it waits, so in normal
// operation restart_script never returns.
class Restart {
public:
    virtual ~Restart() = default;
    virtual void restart_script() = 0;
};

}  // namespace platform
