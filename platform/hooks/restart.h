#pragma once

#include <string>

namespace platform {

// The program's self-restart, installed by the application shell: starts a new instance
// and waits for it. The new instance's sweep ends this process while it waits, so in normal
// operation restart_script never returns.
class Restart {
public:
    virtual ~Restart() = default;
    virtual void restart_script() = 0;
    // The restart that the nesting limit makes: the normal end of a watch that went well.
    virtual void restartAtTheLimit() = 0;
    // The watch began to watch now; and, before its restart, that a step failed and why, and
    // for how long the failure had lasted when the watch gave up (refusals that went on for a
    // while). A watch whose failure set in soon after it began would fail again in the next
    // instance.
    virtual void watchBegan() = 0;
    virtual void watchFailed(const std::string& reason, double lastedSeconds = 0) = 0;
};

}  // namespace platform
