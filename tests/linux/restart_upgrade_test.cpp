// The restart after the running executable was replaced by a new file, as a package upgrade
// does it (a new file renamed over the old one), or removed: a copy of this test program
// plays the running instance and reports what its restart started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/processes.h"

namespace fs = std::filesystem;

namespace {

struct Report {
    std::string executable;  // the started instance's /proc/self/exe link
    ino_t inode = 0;         // of the file it runs
    std::string argument;    // its argument 1
};

ino_t inodeOf(const fs::path& path) {
    struct stat file {};
    return ::stat(path.c_str(), &file) == 0 ? file.st_ino : 0;
}

// Runs `installed` as the old instance, which changes its own file as `change` says and
// restarts; gives the new instance's report.
Report restartAfter(const fs::path& installed, const std::string& change, const fs::path& report) {
    pid_t old = ::fork();
    if (old == 0) {
        ::setenv("UPGRADE_CHANGE", change.c_str(), 1);
        ::setenv("UPGRADE_REPORT", report.c_str(), 1);
        ::execl(installed.c_str(), installed.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(old, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the old instance's restart failed: " << status;
    Report seen;
    std::ifstream in(report);
    std::string inode;
    std::getline(in, seen.executable);
    std::getline(in, inode);
    std::getline(in, seen.argument);
    seen.inode = inode.empty() ? 0 : static_cast<ino_t>(std::stoull(inode));
    return seen;
}

class RestartAfterUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("upgrade-restart-" + std::to_string(::getpid()));
        fs::create_directories(scratch_ / "bin");
        installed_ = scratch_ / "bin" / "probe";
        fs::copy_file("/proc/self/exe", installed_);
        fs::permissions(installed_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_, installed_;
};

TEST_F(RestartAfterUpgrade, TheNewFileStarts) {
    const ino_t before = inodeOf(installed_);
    const Report seen = restartAfter(installed_, "replace", scratch_ / "report");
    EXPECT_EQ(seen.executable, installed_.string());
    EXPECT_EQ(seen.inode, inodeOf(installed_));
    EXPECT_NE(seen.inode, before);
    EXPECT_EQ(seen.argument, installed_.string());
}

TEST_F(RestartAfterUpgrade, WithTheFileRemovedTheRunningImageStartsAgain) {
    const ino_t before = inodeOf(installed_);
    const Report seen = restartAfter(installed_, "remove", scratch_ / "report");
    EXPECT_EQ(seen.executable, installed_.string() + " (deleted)");
    EXPECT_EQ(seen.inode, before);
    EXPECT_EQ(seen.argument, installed_.string());
}

// The old instance: its file changes while it runs, then it restarts as Clerivo does.
int playOldInstance(const char* self, const std::string& change) {
    const fs::path installed = self;
    if (change == "replace") {
        const fs::path unpacked = installed.string() + ".new";
        fs::copy_file(installed, unpacked);
        fs::permissions(unpacked, fs::perms::owner_all);
        fs::rename(unpacked, installed);
    } else {
        fs::remove(installed);
    }
    try {
        platform::posix::LinuxProcesses().startSelfAndWait(self);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// The new instance: reports what runs and what it was given.
int reportNewInstance(const char* report, const char* argument) {
    char link[4096];
    ssize_t n = ::readlink("/proc/self/exe", link, sizeof link - 1);
    std::ofstream(report) << std::string(link, n > 0 ? static_cast<std::size_t>(n) : 0) << "\n"
                          << inodeOf("/proc/self/exe") << "\n"
                          << argument << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* change = std::getenv("UPGRADE_CHANGE");
    const char* report = std::getenv("UPGRADE_REPORT");
    if (change != nullptr && report != nullptr) {
        return argc == 2 ? reportNewInstance(report, argv[1]) : playOldInstance(argv[0], change);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
