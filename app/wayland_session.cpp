#include "app/wayland_session.h"

#include <cstdio>
#include <string_view>

#include "calibration/shell.h"
#include "platform/services.h"
#include "watch/attention.h"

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
           "), where Clerivo sees and clicks only windows that run under XWayland, and browsers run natively "
           "under Wayland by default: start Chromium with --ozone-platform=x11 and Firefox with "
           "MOZ_ENABLE_WAYLAND=0 in its environment, so that they run under XWayland, or log in to an X11 session.";
}

void warnOfWaylandSession(const char* sessionType, const char* waylandDisplay) {
    const auto advice = waylandSessionAdvice(sessionType, waylandDisplay);
    if (!advice) {
        watch::troubleGone(watch::Trouble::WaylandSession);
        return;
    }
    std::fprintf(stderr, "Clerivo: %s\n", advice->c_str());
    std::fflush(stderr);
    calibration::window().log(*advice, "warning");
    watch::troubleHolds(watch::Trouble::WaylandSession);
}

}  // namespace app
