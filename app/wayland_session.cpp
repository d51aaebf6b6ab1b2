#include "app/wayland_session.h"

#include <cstdio>
#include <string_view>

#include "platform/services.h"

namespace app {

std::optional<std::string> waylandSessionAdvice(const char* sessionType, const char* waylandDisplay) {
    std::string session;
    if (sessionType != nullptr && std::string_view(sessionType) == "wayland") {
        session = "XDG_SESSION_TYPE=wayland";
    } else if (waylandDisplay != nullptr && *waylandDisplay != '\0') {
        session = std::string("WAYLAND_DISPLAY=") + waylandDisplay;
    } else {
        return std::nullopt;
    }
    return "This is a Wayland session (" + session +
           "), where Clerivo sees and clicks only windows that run under XWayland. Log in to an X11 session, "
           "or run the browser under XWayland (for Chromium: --ozone-platform=x11).";
}

void warnOfWaylandSession(const char* sessionType, const char* waylandDisplay) {
    const auto advice = waylandSessionAdvice(sessionType, waylandDisplay);
    if (!advice) return;
    std::fprintf(stderr, "Clerivo: %s\n", advice->c_str());
    std::fflush(stderr);
    platform::window().log(*advice, "warning");
}

}  // namespace app
