#pragma once

#include <functional>

namespace platform {

enum class MouseButton { Left, Middle, Right, Other };
enum class Listening { Continue, Stop };

// Called on the listener's own thread, one event at a time.
using ClickHandler = std::function<Listening(int x, int y, MouseButton button, bool pressed)>;
// Called once, on the listener's own thread, as soon as the desktop's events reach the
// listener: a click made after it is heard.
using ListeningHandler = std::function<void()>;

// Observes every button event of the desktop without taking it from the window below.
class MouseListener {
public:
    virtual ~MouseListener() = default;
    // Starts a new listener, tells `listening` once it hears events, and blocks until the
    // handler answers Stop. An exception thrown by either handler stops the listener and is
    // rethrown here, on the waiting thread.
    virtual void listen(const ClickHandler& handler, const ListeningHandler& listening) = 0;
};

}  // namespace platform
