// The POSIX file operations against a real directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// Whatever lies at the path, the read comes back at once with the file's bytes, nothing for no
// file, or the line that says what is there instead; it neither waits nor reads without end.
TEST_F(PosixFilesTest, ReadSmallFileReadsOnlyAPlainFileOfItsSize) {
    std::ofstream(dir / "fine", std::ios::binary) << "day=2027-01-02\r\n";
    std::ofstream(dir / "full", std::ios::binary) << std::string(64, 'x');
    std::ofstream(dir / "too large", std::ios::binary) << std::string(65, 'x');
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("/dev/urandom", dir / "urandom");
    fs::create_symlink(dir / "fifo", dir / "fifo link");
    fs::create_directory(dir / "directory");
    // A socket to the side: its path is at most 107 bytes long.
    const fs::path socketPath = fs::temp_directory_path() / ("files-test-" + std::to_string(::getpid()) + ".sock");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        fs::path path;
        std::optional<std::string> content;
        std::string error;
    };
    const std::vector<Case> cases{
        {dir / "fine", "day=2027-01-02\r\n", ""},
        {dir / "full", std::string(64, 'x'), ""},
        {dir / "missing", std::nullopt, ""},
        {dir / "too large", std::nullopt, "it holds 65 bytes, more than the 64 that such a file can hold"},
        {dir / "fifo", std::nullopt, "it is a named pipe (FIFO), not a file"},
        {dir / "fifo link", std::nullopt, "it is a named pipe (FIFO), not a file"},
        {dir / "zero", std::nullopt, "it is a device, not a file"},
        {dir / "urandom", std::nullopt, "it is a device, not a file"},
        {dir / "directory", std::nullopt, "it is a directory"},
        {socketPath, std::nullopt, "it is a socket, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            EXPECT_EQ(platform::posix::PosixFiles().readSmallFile(c.path, 64), c.content);
            EXPECT_EQ(c.error, "");
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot read " + c.path.string() + ": " + c.error);
        }
    }
    ::close(listening);
    fs::remove(socketPath);
}

// The start-error log is written and read the same careful way: nothing at the path holds the
// writer, and what is no plain file is named.
TEST_F(PosixFilesTest, AppendToFileWritesOnlyAPlainFileAndNeverWaits) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "directory");
    platform::posix::PosixFiles files;
    files.appendToFile(dir / "log", "one\n");
    files.appendToFile(dir / "log", "two\n");
    EXPECT_EQ(contentOf(dir / "log"), "one\ntwo\n");
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "fifo", "it is a named pipe (FIFO), not a file"},
        {dir / "zero", "it is a device, not a file"},
        {dir / "directory", "it is a directory"},
    };
    for (const auto& [path, why] : cases) {
        try {
            files.appendToFile(path, "line\n");
            ADD_FAILURE() << path << " was written";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "cannot write " + path.string() + ": " + why);
        }
    }
}

TEST_F(PosixFilesTest, ReadFilePartReadsNoMoreThanAskedFromWhereAsked) {
    std::ofstream(dir / "log", std::ios::binary) << "0123456789";
    fs::create_symlink("/dev/zero", dir / "zero");
    platform::posix::PosixFiles files;
    EXPECT_EQ(files.readFilePart(dir / "log", 0, 4), "0123");
    EXPECT_EQ(files.readFilePart(dir / "log", 7, 100), "789");
    EXPECT_EQ(files.readFilePart(dir / "log", 10, 100), "");
    EXPECT_EQ(files.readFilePart(dir / "log", 99, 100), "");
    EXPECT_EQ(files.readFilePart(dir / "missing", 0, 100), std::nullopt);
    EXPECT_THROW(files.readFilePart(dir / "zero", 0, 100), std::runtime_error);
}

// The lock is held against every other open of the lock file (another instance's), for a
// bounded time, and let go when the work ends, also by an exception.
TEST_F(PosixFilesTest, WhileLockedWaitsBoundedlyForAnotherHolder) {
    platform::posix::PosixFiles files;
    const fs::path lock = dir / "statistics.lock";
    int runs = 0;
    files.whileLocked(lock, 1, [&] { ++runs; });
    EXPECT_THROW(files.whileLocked(lock, 1, [] { throw std::runtime_error("the work failed"); }), std::runtime_error);
    const int other = ::open(lock.c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock was let go";
    try {
        files.whileLocked(lock, 0.2, [&] { ++runs; });
        ADD_FAILURE() << "ran while another held the lock";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot lock " + lock.string() + ": another instance held it for more than 0 s");
    }
    ::close(other);
    files.whileLocked(lock, 1, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
