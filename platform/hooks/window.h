#pragma once

#include <string>

namespace platform {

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
// operations on root, installed by the application shell over the real window. Any thread
// may call them; a call from another thread is carried out on the UI thread, in order, and
// the caller waits for it.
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

}  // namespace platform
