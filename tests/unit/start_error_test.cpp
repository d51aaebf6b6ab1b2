#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "app/start_error.h"
#include "fakes.h"

namespace {

class StartErrorTest : public fakes::FakeServicesTest {};

TEST_F(StartErrorTest, EachFailedStartAddsOneStampedLineInTheDataDirectory) {
    app::reportStartError("cannot write C:\\Users\\Zo\xc3\xab\\AppData\\Local\\Clerivo\\ClerivoIcon.ico");
    app::reportStartError("the second");
    const std::string log = readFile(dataDir() / app::kStartErrorFile);
    const std::regex expected(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Clerivo could not start: cannot write "
        "C:\\\\Users\\\\Zo\xc3\xab\\\\AppData\\\\Local\\\\Clerivo\\\\ClerivoIcon\\.ico\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Clerivo could not start: the second\n");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(StartErrorTest, WithoutADataDirectoryOnlyStandardErrorHasIt) {
    std::filesystem::create_directories(dataDir().parent_path());
    std::ofstream(dataDir()) << "a file where the directory should be";
    app::reportStartError("the data directory is a file");
    EXPECT_TRUE(std::filesystem::is_regular_file(dataDir()));
}

// Why a restart came back is read from the end of what the new instance added to the log:
// never more than a few kilobytes of it, a line cut to a few hundred characters, and nothing
// at all from a log that is no plain file.
TEST_F(StartErrorTest, TheReasonOfARestartThatCameBackIsReadWithinBounds) {
    const std::string stamp = "2027-01-02 10:00:00 ";
    const std::string earlier = stamp + "Clerivo could not start: an older reason\n";
    struct Case {
        const char* what;
        std::string added;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"nothing added", "", std::nullopt},
        {"one line", stamp + "Watching failed: XGetImage failed\n", "Watching failed: XGetImage failed"},
        {"the last of two", stamp + "first\n" + stamp + "second\n", "second"},
        {"a last line without its line end", stamp + "first\n" + stamp + "second", "second"},
        {"a long line", stamp + std::string(3000, 'y') + "\n", std::string(500, 'y')},
        {"a long line without a line end, longer than is read", stamp + std::string(1 << 20, 'z'), std::nullopt},
        {"a long line, then a reason", stamp + std::string(1 << 20, 'z') + "\n" + stamp + "the reason\n",
         "the reason"},
        {"control characters", stamp + "red \x1b[31m\x7f\n", "red ?[31m?"},
        {"lines that are not the program's", "no stamp here\n\0\0\0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(dataDir());
        std::ofstream(dataDir() / app::kStartErrorFile, std::ios::binary | std::ios::trunc) << earlier;
        const std::uintmax_t before = app::startErrorLogSize();
        EXPECT_EQ(before, earlier.size());
        std::ofstream(dataDir() / app::kStartErrorFile, std::ios::binary | std::ios::app) << c.added;
        EXPECT_EQ(app::lastStartErrorSince(before), c.reason);
    }
}

// What is no plain file in the log's place (a named pipe, a device: see the platform's tests;
// here a directory) holds neither a writer nor a reader: it is named once on standard error
// and then left alone.
TEST_F(StartErrorTest, ALogThatIsNoPlainFileIsNamedOnceAndSkipped) {
    const std::filesystem::path log = dataDir() / app::kStartErrorFile;
    std::filesystem::create_directories(log / "inside");
    testing::internal::CaptureStderr();
    app::appendStartErrorLine("Watching failed: one");
    app::appendStartErrorLine("Watching failed: two");
    EXPECT_EQ(app::startErrorLogSize(), 0u);
    EXPECT_EQ(app::lastStartErrorSince(0), std::nullopt);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string named = "Clerivo keeps no log of failed starts: ";
    EXPECT_EQ(said.rfind(named, 0), 0u) << said;
    EXPECT_NE(said.find(log.string()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(std::filesystem::is_directory(log / "inside"));
}

}  // namespace
