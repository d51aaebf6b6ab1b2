// The Linux process listing against the real /proc: which processes it counts as this
// program's neighbours.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/processes.h"

namespace {

using platform::posix::environmentValue;
using platform::posix::LinuxProcesses;
using platform::posix::sameDisplay;
using std::nullopt;

TEST(EnvironmentValue, FindsAVariableInANulSeparatedBlock) {
    using namespace std::string_literals;
    const std::string block = "HOME=/root\0DISPLAY=:3.0\0XDISPLAY=:9\0EMPTY=\0"s;
    EXPECT_EQ(environmentValue(block, "DISPLAY"), ":3.0");
    EXPECT_EQ(environmentValue(block, "EMPTY"), "");
    EXPECT_EQ(environmentValue(block, "DISP"), nullopt);
    EXPECT_EQ(environmentValue("", "DISPLAY"), nullopt);
    EXPECT_EQ(environmentValue("DISPLAY=:1"s, "DISPLAY"), ":1");  // no NUL after the last entry
}

TEST(SameDisplay, ComparesTheDisplayNotTheScreen) {
    struct Case {
        std::optional<std::string> a, b;
        bool same;
    };
    const Case cases[] = {
        {":1", ":1", true},          {":1", ":1.0", true},         {"unix:1", ":1.2", true},
        {":1", ":10", false},        {":1", "remote:1", false},    {"localhost:10.0", "localhost:10", true},
        {nullopt, nullopt, true},    {":1", nullopt, false},       {nullopt, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameDisplay(c.a, c.b), c.same) << c.a.value_or("unset") << " / " << c.b.value_or("unset");
    }
}

// A child that sleeps with the given DISPLAY (none when unset); ended by the test.
pid_t sleeperOn(const std::optional<std::string>& display) {
    std::string variable = "DISPLAY=" + display.value_or("");
    char* env[] = {display ? variable.data() : nullptr, nullptr};
    char sleep[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, sleep, nullptr, nullptr, argv, env), 0);
    return child;
}

TEST(LinuxProcesses, CountsOnlyTheProcessesOfThisDisplay) {
    const char* saved = std::getenv("DISPLAY");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : nullopt;
    ::setenv("DISPLAY", ":4711", 1);
    const pid_t here = sleeperOn(":4711.0");
    const pid_t elsewhere = sleeperOn(":4712");
    const pid_t none = sleeperOn(nullopt);  // posix_spawn returns once the child has executed sleep

    std::vector<std::int64_t> pids;
    for (const auto& process : LinuxProcesses().list({})) pids.push_back(process.pid);
    // With a filter: asked with each executable's full name, and only what it accepts listed.
    std::vector<std::string> asked;
    std::vector<platform::ProcessRecord> sleepers = LinuxProcesses().list([&](const std::string& name) {
        asked.push_back(name);
        return name == "sleep";
    });
    for (pid_t child : {here, elsewhere, none}) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (before) {
        ::setenv("DISPLAY", before->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
    auto listed = [&](pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
    EXPECT_TRUE(listed(here));
    EXPECT_FALSE(listed(elsewhere));
    EXPECT_FALSE(listed(none));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "posix_tests"), asked.end());
    ASSERT_EQ(sleepers.size(), 1u);
    EXPECT_EQ(sleepers[0].pid, here);
    EXPECT_EQ(sleepers[0].name, "sleep");
    EXPECT_GT(sleepers[0].startTime, 0);
}

TEST(LinuxProcesses, KnowsItsOwnIdAndFileName) {
    const auto self = LinuxProcesses().thisProcess();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_EQ(self.fileName, "posix_tests");
}

// A writer that was ended leaves its id behind until its parent waits for it: it runs no more.
TEST(LinuxProcesses, IsRunningTellsAnEndedProcessFromARunningOne) {
    platform::posix::LinuxProcesses processes;
    EXPECT_TRUE(processes.isRunning(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_TRUE(processes.isRunning(child));
    ::kill(child, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // ended, not yet waited for
    EXPECT_FALSE(processes.isRunning(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(processes.isRunning(child));
    EXPECT_FALSE(processes.isRunning(0));
}

}  // namespace
