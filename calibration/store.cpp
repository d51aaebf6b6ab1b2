#include "calibration/store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "calibration/color_text.h"
#include "platform/path_text.h"
#include "platform/services.h"

namespace calibration {

std::optional<std::string> targetX3;
std::optional<std::string> targetY3;
std::optional<std::string> collectColor6;
std::optional<std::string> targetX4;
std::optional<std::string> targetY4;
std::optional<std::string> collectColor5;
std::optional<std::string> collectColor7;
std::optional<std::string> collectColor8;

namespace fs = std::filesystem;

namespace {

const char* const kWorkingFile = "creatingCoords.tmp";
const char* const kFinishedFile = "ClerivoCoordinates.tmp";
// The finished file is first written whole under this name, then renamed into place.

std::runtime_error fileError(const char* what, const fs::path& path) {
    return std::runtime_error(std::string(what) + " " + platform::pathText(path) + ": " + std::strerror(errno));
}

void writeText(const fs::path& path, std::ios::openmode mode, const std::string& text) {
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) throw fileError("cannot open", path);
    out << text;
    out.close();
    if (!out) throw fileError("cannot write", path);
}

// Lines as the coordinates files hold them, each ended by CR LF.
std::string fileText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string entryText(const std::vector<Entry>& entries) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : entries) lines.push_back(key + "=" + value);
    return fileText(lines);
}

// The coordinates files hold eight short lines, and a few more for each repeat of step 2: a
// larger file is none that the setup wrote.
constexpr std::size_t kLargestCoordsFile = 16 * 1024;

std::string readWhole(const fs::path& path) {
    auto text = platform::files().readSmallFile(path, kLargestCoordsFile);
    if (!text) throw std::runtime_error("cannot open " + platform::pathText(path) + ": it does not exist");
    return std::move(*text);
}

std::string stripped(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::string>* valueFor(const std::string& key) {
    if (key == "collectColor5") return &collectColor5;
    if (key == "collectColor6") return &collectColor6;
    if (key == "collectColor7") return &collectColor7;
    if (key == "collectColor8") return &collectColor8;
    if (key == "targetX3") return &targetX3;
    if (key == "targetY3") return &targetY3;
    if (key == "targetX4") return &targetX4;
    if (key == "targetY4") return &targetY4;
    return nullptr;
}

}  // namespace

const std::string& valueOf(const std::optional<std::string>& value, const char* name) {
    if (!value) throw std::invalid_argument(std::string(name) + " is not set");
    return *value;
}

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

fs::path creating_coords_path() { return SCRIPT_DIR() / kWorkingFile; }
fs::path completed_coords_path() { return SCRIPT_DIR() / kFinishedFile; }

void startCoordsFile(const std::vector<Entry>& entries) {
    writeText(creating_coords_path(), std::ios::trunc, entryText(entries));
}

void appendCoordsFile(const std::vector<Entry>& entries) {
    writeText(creating_coords_path(), std::ios::app, entryText(entries));
}

void completeCoordsFile() {
    const fs::path working = creating_coords_path();
    writeWholeFile(completed_coords_path(), fileText(splitLines(readWhole(working))));
    fs::remove(working);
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

bool coordsFileExists() { return fs::exists(completed_coords_path()); }

void removeCoordsFile() {
    const fs::path finished = completed_coords_path();
    // remove_all also takes a directory that was put in the file's place.
    if (fs::remove_all(finished) == 0) throw std::runtime_error("cannot delete " + platform::pathText(finished) + ": it does not exist");
}

void load_global_variables_from_file(const fs::path& path) {
    loadCalibrationText(readWhole(path), platform::pathText(path.filename()));
}

void loadCalibrationText(const std::string& text, const std::string& fileName) {
    // Saved again by an editor as Unicode text, every line would be unreadable; say so rather
    // than which key is missing.
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        if (text.starts_with(mark)) {
            throw std::runtime_error(fileName + " is Unicode text (it begins with a byte-order mark), not the plain "
                                                "ASCII text that the setup writes");
        }
    }
    const auto lines = splitLines(text);
    for (std::size_t number = 0; number < lines.size(); ++number) {
        const std::string line = stripped(lines[number]);
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos) {
            throw std::runtime_error("line " + std::to_string(number + 1) + " of " + fileName +
                                     " is not one key=value entry: " + quoted(line));
        }
        if (auto* value = valueFor(line.substr(0, equals))) *value = line.substr(equals + 1);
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

}  // namespace calibration
