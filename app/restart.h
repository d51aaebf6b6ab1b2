#pragma once

#include <string>

#include "platform/restart.h"

namespace app {

// The self-restart: starts this program's executable with argument 0 exactly as this
// instance was given it, and waits for the new instance, whose sweep ends this one.
class SelfRestart : public platform::Restart {
public:
    explicit SelfRestart(std::string startPath) : startPath_(std::move(startPath)) {}
    void restart_script() override;

private:
    std::string startPath_;
};

}  // namespace app
