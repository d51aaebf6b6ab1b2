#pragma once

#include <string>

namespace platform {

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
};

}  // namespace platform
