#pragma once

#include "platform/files.h"
#include "platform/threads.h"

namespace platform::win32 {

class Win32Files : public Files {
public:
    void syncFileToDisk(const std::filesystem::path& file) override;
    void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::filesystem::path homeDirectory() override;
    std::optional<std::filesystem::path> environmentPath(const char* name) override;
    std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t largest) override;
    std::optional<std::string> readFilePart(const std::filesystem::path& file, std::uintmax_t from,
                                            std::size_t most) override;
    void appendToFile(const std::filesystem::path& file, const std::string& text) override;
    void whileLocked(const std::filesystem::path& lockFile, double longestWait,
                     const std::function<void()>& work) override;
};

// Threads through CreateThread, whose stack size is a reservation.
class Win32Threads : public Threads {
public:
    void startDetached(std::size_t stackBytes, std::function<void()> body) override;
};

}  // namespace platform::win32
