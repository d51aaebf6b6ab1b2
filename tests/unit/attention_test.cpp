#include <gtest/gtest.h>

#include <functional>

#include "app/handover.h"
#include "app/self_restart.h"
#include "fakes.h"
#include "watch/attention.h"

namespace {

using fakes::Lines;
using watch::Trouble;

class AttentionTest : public fakes::FakeServicesTest {
protected:
    // What the window was told after each step, "-" for nothing.
    Lines told(const std::vector<std::function<void()>>& steps) {
        Lines result;
        for (const auto& step : steps) {
            recorder.events.clear();
            step();
            const Lines lines = recorder.only("trouble");
            result.push_back(lines.empty() ? "-" : lines.back());
            EXPECT_LE(lines.size(), 1u);
        }
        return result;
    }
    // A restart as the shell makes it: the text the old instance hands on, read by the new one,
    // whose window takes it after it was shown.
    void restart() {
        recorder.events.clear();
        app::SelfRestart("Clerivo").restart_script();
        const std::string started = recorder.only("start self").at(0);
        const std::string text = started.substr(started.find("window="));
        const auto handedOn = app::parseHandover(text);
        ASSERT_TRUE(handedOn) << text;
        watch::takeHandedOnTroubles({});  // the new process starts with none
        recorder.events.clear();
        watch::takeHandedOnTroubles(handedOn->troubles);
    }
};

const auto holds = [](Trouble t) { return [t] { watch::troubleHolds(t); }; };
const auto gone = [](Trouble t) { return [t] { watch::troubleGone(t); }; };
const auto opened = [] { watch::agentOpenedTheWindow(); };

TEST_F(AttentionTest, AsksWhenATroubleBeginsToHoldUntilItIsGoneOrTheAgentOpensTheWindow) {
    EXPECT_EQ(told({holds(Trouble::StaleMarker), holds(Trouble::StaleMarker), opened, holds(Trouble::StaleMarker),
                    gone(Trouble::StaleMarker), opened, holds(Trouble::StaleMarker), gone(Trouble::StaleMarker),
                    gone(Trouble::StaleMarker)}),
              (Lines{"trouble SETUP OUT OF DATE asking", "-", "trouble SETUP OUT OF DATE quiet", "-",
                     "trouble none quiet", "-", "trouble SETUP OUT OF DATE asking", "trouble none quiet", "-"}));
}

TEST_F(AttentionTest, TheStatusNamesTheMostPressingTroubleAndANewOneAsksAgainAfterTheAgentSawTheOther) {
    EXPECT_EQ(told({holds(Trouble::CountsNotSaved), opened, holds(Trouble::StaleMarker),
                    holds(Trouble::MonitoringStopped), gone(Trouble::MonitoringStopped), opened,
                    gone(Trouble::StaleMarker), gone(Trouble::CountsNotSaved)}),
              (Lines{"trouble COUNTS NOT SAVED asking", "trouble COUNTS NOT SAVED quiet",
                     "trouble SETUP OUT OF DATE asking", "trouble MONITORING STOPPED asking",
                     "trouble SETUP OUT OF DATE asking", "trouble SETUP OUT OF DATE quiet",
                     "trouble COUNTS NOT SAVED quiet", "trouble none quiet"}));
}

TEST_F(AttentionTest, ARestartHandsOnWhatHoldsAndTheNewWindowAsksAgainOnlyForWhatTheAgentHasNotSeen) {
    struct Case {
        const char* what;
        std::vector<std::function<void()>> before;  // in the old instance
        Lines afterTheRestart;                       // what the new window is told
        std::vector<std::function<void()>> then;    // in the new instance
        Lines thenTold;
    };
    const Case cases[] = {
        {"a stale setup not yet seen asks again, until it is gone", {holds(Trouble::StaleMarker)},
         {"trouble SETUP OUT OF DATE asking"}, {gone(Trouble::StaleMarker)}, {"trouble none quiet"}},
        {"one the agent saw keeps its status and asks nothing, even found again",
         {holds(Trouble::WaylandSession), opened}, {"trouble WAYLAND SESSION quiet"},
         {holds(Trouble::WaylandSession)}, {"-"}},
        {"one the agent saw that went and came back asks", {holds(Trouble::StaleMarker), opened},
         {"trouble SETUP OUT OF DATE quiet"}, {gone(Trouble::StaleMarker), holds(Trouble::StaleMarker)},
         {"trouble none quiet", "trouble SETUP OUT OF DATE asking"}},
        {"monitoring stopped is found again by the new instance's check, not handed on",
         {holds(Trouble::MonitoringStopped)}, {}, {}, {}},
        {"nothing held: nothing asks", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watch::takeHandedOnTroubles({});
        for (const auto& step : c.before) step();
        restart();
        EXPECT_EQ(recorder.only("trouble"), c.afterTheRestart);
        EXPECT_EQ(told(c.then), c.thenTold);
    }
}

}  // namespace
