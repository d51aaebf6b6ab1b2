#include "calibration/store.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <utility>

#include "calibration/color_text.h"
#include "platform/path_text.h"
#include "platform/services.h"
#include "storage/storage.h"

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

StoredValues storedValues() {
    const auto colour = [](const std::optional<std::string>& value) {
        return value ? parseColorText(*value) : std::nullopt;
    };
    StoredValues stored;
    stored.marker.x = wholeNumber(targetX3, "targetX3");
    stored.marker.y = wholeNumber(targetY3, "targetY3");
    const std::string& markerAway = valueOf(collectColor6, "collectColor6");
    stored.button.x = wholeNumber(targetX4, "targetX4");
    stored.button.y = wholeNumber(targetY4, "targetY4");
    const std::string& buttonAway = valueOf(collectColor8, "collectColor8");
    stored.markerAway = {parseColorText(markerAway), markerAway};
    stored.markerHover = colour(collectColor5);
    stored.buttonAway = {parseColorText(buttonAway), buttonAway};
    stored.buttonHover = colour(collectColor7);
    return stored;
}

int wholeNumber(const std::optional<std::string>& value, const char* name) {
    const std::string& text = valueOf(value, name);
    std::size_t i = 0;
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    long long number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number = number * 10 + (text[i++] - '0');
        if (number > std::numeric_limits<int>::max()) {
            throw std::invalid_argument(std::string(name) + " is out of range: " + quoted(text));
        }
    }
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == digitsStart || i != text.size() || !std::isdigit(static_cast<unsigned char>(text[digitsStart]))) {
        throw std::invalid_argument(std::string(name) + " is not a whole number: " + quoted(text));
    }
    return static_cast<int>(negative ? -number : number);
}

fs::path creating_coords_path() { return storage::SCRIPT_DIR() / kWorkingFile; }
fs::path completed_coords_path() { return storage::SCRIPT_DIR() / kFinishedFile; }

void startCoordsFile(const std::vector<Entry>& entries) {
    storage::writeText(creating_coords_path(), std::ios::trunc, entryText(entries));
}

void appendCoordsFile(const std::vector<Entry>& entries) {
    storage::writeText(creating_coords_path(), std::ios::app, entryText(entries));
}

void correctCoordsEntry(const Entry& entry) {
    const fs::path working = creating_coords_path();
    auto lines = storage::splitLines(readWhole(working));
    const std::string start = entry.first + "=";
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [&](const std::string& line) { return line.starts_with(start); });
    if (last == lines.rend()) throw std::runtime_error(platform::pathText(working) + " holds no " + entry.first + " line");
    *last = start + entry.second;
    storage::writeWholeFile(working, fileText(lines));
}

void completeCoordsFile() {
    const fs::path working = creating_coords_path();
    storage::writeWholeFile(completed_coords_path(), fileText(storage::splitLines(readWhole(working))));
    fs::remove(working);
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
    const auto lines = storage::splitLines(text);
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

}  // namespace calibration
