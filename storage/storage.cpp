#include "storage/storage.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/path_text.h"
#include "platform/services.h"

namespace storage {

namespace fs = std::filesystem;

namespace {

std::runtime_error fileError(const char* what, const fs::path& path) {
    return std::runtime_error(std::string(what) + " " + platform::pathText(path) + ": " + std::strerror(errno));
}

}  // namespace

fs::path SCRIPT_DIR() {
    // An empty LOCALAPPDATA names no directory: taken as it is, it would put the data in
    // whatever directory the program was started from.
    const auto localAppData = platform::files().environmentPath("LOCALAPPDATA");
    fs::path root = localAppData && !localAppData->empty() ? *localAppData : platform::files().homeDirectory();
    fs::path dir = root / "Clerivo";
    std::error_code error;
    if (fs::is_directory(dir, error)) return dir;
    if (fs::exists(fs::symlink_status(dir, error))) {
        throw std::runtime_error("cannot use " + platform::pathText(dir) + " as the data directory: it exists and is not a directory");
    }
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& path, std::ios::openmode mode, const std::string& text) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) throw fileError("cannot open", path);
    out << text;
    out.close();
    if (!out) throw fileError("cannot write", path);
}

void writeWholeFile(const fs::path& path, const std::string& content) {
    // Under a name of this process's own, so that two instances writing at once (on two
    // desktops of one user, or two starts writing the icon) never write into one file.
    fs::path inProgress = path;
    inProgress += "." + std::to_string(platform::processes().thisProcess().pid) + ".partial";
    try {
        writeText(inProgress, std::ios::trunc, content);
        platform::files().syncFileToDisk(inProgress);
        platform::files().replaceFile(inProgress, path);
    } catch (...) {
        // A start that fails here (a full disk, a directory in the file's place) is tried again
        // at every restart: each would leave its file behind.
        std::error_code ignored;
        fs::remove(inProgress, ignored);
        throw;
    }
}

void removeAbandonedPartials() {
    constexpr std::string_view suffix = ".partial";
    std::error_code error;
    fs::path dir;
    try {
        dir = SCRIPT_DIR();
    } catch (const std::exception&) {
        return;  // the start says why, at its icon step
    }
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= suffix.size() || !name.ends_with(suffix) || !entry->is_regular_file(error)) continue;
        const std::string_view rest(name.data(), name.size() - suffix.size());
        const auto dot = rest.rfind('.');
        if (dot == std::string_view::npos) continue;
        std::int64_t pid = 0;
        const auto [stop, bad] = std::from_chars(rest.data() + dot + 1, rest.data() + rest.size(), pid);
        if (bad != std::errc() || stop != rest.data() + rest.size()) continue;
        const auto written = entry->last_write_time(error);
        if (error) continue;
        if (platform::processes().isRunning(pid) && written > dayAgo) continue;
        fs::remove(entry->path(), error);
        error.clear();
    }
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

}  // namespace storage
