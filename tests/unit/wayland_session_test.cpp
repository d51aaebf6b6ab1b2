#include <gtest/gtest.h>

#include "app/wayland_session.h"
#include "fakes.h"

namespace {

using fakes::Lines;

const char* const kWhatToDo =
    "), where Clerivo sees and clicks only windows that run under XWayland, and browsers run natively under Wayland "
    "by default: start Chromium with --ozone-platform=x11 and Firefox with MOZ_ENABLE_WAYLAND=0 in its environment, "
    "so that they run under XWayland, or log in to an X11 session.";

TEST(WaylandSession, TheAdviceNamesTheWaylandSessionOnlyWhereThereIsOne) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        std::optional<std::string> named;  // what the advice names; none for no advice
    };
    const Case cases[] = {
        {"wayland", nullptr, "XDG_SESSION_TYPE=wayland"},
        {nullptr, "wayland-0", "WAYLAND_DISPLAY=wayland-0"},
        {"wayland", "wayland-1", "XDG_SESSION_TYPE=wayland"},
        {"x11", "wayland-1", "WAYLAND_DISPLAY=wayland-1"},  // a Wayland compositor runs all the same
        {"x11", nullptr, std::nullopt},
        {"tty", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
        {"", "", std::nullopt},
        {"x11", "", std::nullopt},  // emptied to keep programs off Wayland
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType ? c.sessionType : "(unset)") + " / " +
                     (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
        const auto advice = app::waylandSessionAdvice(c.sessionType, c.waylandDisplay);
        if (!c.named) {
            EXPECT_EQ(advice, std::nullopt);
            continue;
        }
        EXPECT_EQ(advice, "This is a Wayland session (" + *c.named + kWhatToDo);
    }
}

class WaylandWarningTest : public fakes::FakeServicesTest {};

TEST_F(WaylandWarningTest, OneLineOnStandardErrorAndTheSameAdviceAsAConsoleWarning) {
    testing::internal::CaptureStderr();
    app::warnOfWaylandSession("wayland", nullptr);
    const std::string advice = std::string("This is a Wayland session (XDG_SESSION_TYPE=wayland") + kWhatToDo;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Clerivo: " + advice + "\n");
    EXPECT_EQ(recorder.events, (Lines{"log[warning] " + advice, "trouble WAYLAND SESSION asking"}));
}

TEST_F(WaylandWarningTest, AnX11SessionHearsNothing) {
    testing::internal::CaptureStderr();
    app::warnOfWaylandSession("x11", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(recorder.events, Lines{});
}

}  // namespace
