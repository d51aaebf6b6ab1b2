// The POSIX file operations against a real directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/system.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PosixFilesTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("posix-files-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PosixFilesTest, ReplaceFileRenamesOverTheOldFileInOneStep) {
    std::ofstream(dir / "new") << "complete";
    std::ofstream(dir / "old") << "before";
    platform::posix::PosixFiles().replaceFile(dir / "new", dir / "old");
    EXPECT_EQ(contentOf(dir / "old"), "complete");
    EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST_F(PosixFilesTest, ReplaceFileNamesTheCallThatFailed) {
    std::ofstream(dir / "old") << "before";
    try {
        platform::posix::PosixFiles().replaceFile(dir / "missing", dir / "old");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "rename(" + (dir / "missing").string() + ", " + (dir / "old").string() +
                                                 "): No such file or directory");
    }
    EXPECT_EQ(contentOf(dir / "old"), "before");
}

}  // namespace
