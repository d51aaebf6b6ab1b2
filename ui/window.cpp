#include "ui/window.h"

#include <stdexcept>

namespace ui {
namespace {
Window* theWindow = nullptr;
}

void setWindow(Window* window) { theWindow = window; }

Window& window() {
    if (theWindow == nullptr) throw std::logic_error("the main window is not built yet");
    return *theWindow;
}

}  // namespace ui
