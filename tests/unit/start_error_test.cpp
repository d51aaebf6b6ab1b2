#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
