#pragma once

#include <optional>
#include <string>

namespace app {

// On a Wayland session the X11 capture cannot see native Wayland windows, and the input and
// the listener cannot reach them. Gives what to tell the agent there, from the values of
// XDG_SESSION_TYPE and WAYLAND_DISPLAY (nullptr when unset; an empty WAYLAND_DISPLAY counts
// as unset), or nothing on any other session.
std::optional<std::string> waylandSessionAdvice(const char* sessionType, const char* waylandDisplay);

// Tells it where there is something to tell: one line on standard error that starts with
// "Clerivo:", the same advice as a warning line in the console, and the trouble
// WaylandSession, which asks for attention (or is gone on any other session). The program
// runs on: windows under XWayland work.
void warnOfWaylandSession(const char* sessionType, const char* waylandDisplay);

}  // namespace app
