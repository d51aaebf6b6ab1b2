#pragma once

#include <string>

namespace calibration {

// What the guided setup and the watch above it ask of the program's shell: its main window
// and its self-restart. The shell (app/ over ui/) implements both and installs them once at
// start; a test installs fakes.

// Where the main window stands: minimised (or hidden), or shown with its frame's top-left
// corner at (x, y) and its content of width x height.
struct WindowPlacement {
    bool minimised = true;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// What the program may do to its main window: the reporting operations and the window
// operations on root. Any thread may call them; a call from another thread is carried out on
// the UI thread, in order, and the caller waits for it.
class Window {
public:
    virtual ~Window() = default;
    virtual void log(const std::string& message, const std::string& tag = "info") = 0;
    virtual void update_status(const std::string& status, const std::string& color) = 0;
    virtual void show_default_image() = 0;
    virtual void show_micOn_image() = 0;
    virtual void show_dialer_image() = 0;
    virtual void show_dispo_image() = 0;
    virtual void minimise() = 0;
    virtual void restore() = 0;
    virtual void keepOnTop() = 0;
    virtual WindowPlacement placement() = 0;
    // Says in the status what keeps the program from helping, in place of the status last set
    // (an empty text: nothing does, and that status shows again), and whether the window asks
    // for attention the desktop's way, without showing itself or taking the keyboard.
    virtual void showTrouble(const std::string& status, bool askingForAttention) = 0;
};

// The program's self-restart: starts a new instance and waits for it. The new instance's
// sweep ends this process while it waits, so in normal operation restart_script never returns.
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

struct Shell {
    Window* window = nullptr;
    Restart* restart = nullptr;
};

void installShell(const Shell& shell);
// The installed pair, for a test that replaces one of them.
const Shell& installedShell();

// Each throws std::logic_error when its part was not installed, as the platform's services do.
Window& window();
Restart& restart();

}  // namespace calibration
