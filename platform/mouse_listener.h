#pragma once

#include <functional>

namespace platform {

enum class MouseButton { Left, Middle, Right, Other };
enum class Listening { Continue, Stop };

// Called on the listener's own thread, one event at a time.
using ClickHandler = std::function<Listening(int x, int y, MouseButton button, bool pressed)>;

// Observes every button event of the desktop without taking it from the window below.
class MouseListener {
public:
    virtual ~MouseListener() = default;
    // Starts a new listener and blocks until the handler answers Stop. An exception thrown
    // by the handler stops the listener and is rethrown here, on the waiting thread.
    virtual void listen(const ClickHandler& handler) = 0;
};

}  // namespace platform
