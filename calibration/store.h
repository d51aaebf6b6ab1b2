#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/screen.h"

namespace calibration {

// The calibration values: unset at start, text once the finished file is loaded.
// 3 is the dialer marker, 4 the default button; 6 and 8 are their away colours, 5 and 7
// their colours under the pointer (optional: the watch takes either colour of each).
extern std::optional<std::string> targetX3;
extern std::optional<std::string> targetY3;
extern std::optional<std::string> collectColor5;
extern std::optional<std::string> collectColor6;
extern std::optional<std::string> targetX4;
extern std::optional<std::string> targetY4;
extern std::optional<std::string> collectColor7;
extern std::optional<std::string> collectColor8;

// A calibration value's text; throws std::invalid_argument "<name> is not set" when unset.
const std::string& valueOf(const std::optional<std::string>& value, const char* name);
// A calibration value as a whole number: optional blanks, an optional sign and decimal
// digits. Anything else, or an unset value, throws std::invalid_argument.
int wholeNumber(const std::optional<std::string>& value, const char* name);

// A stored colour as the watch compares it: the colour its text names, or none when no pixel
// can show it (calibration::parseColorText); and its text as the file holds it, which names
// the point's surroundings.
struct StoredColour {
    std::optional<platform::Rgb> rgb;
    std::string text;
};

// The finished file's values as the watch uses them, made once from the loaded text: the
// marker's and the default button's points, each with its away colour (6, 8) and its colour
// under the pointer (5, 7; none when the file has none, or one that no pixel can show).
struct StoredValues {
    platform::Point marker;
    StoredColour markerAway;
    std::optional<platform::Rgb> markerHover;
    platform::Point button;
    StoredColour buttonAway;
    std::optional<platform::Rgb> buttonHover;
};

// The loaded values as points and colours. Without all six values, or with a point that is no
// whole number, the watch would stop at its first test or restart at every match, again and
// again: throws std::invalid_argument (valueOf, wholeNumber) for the first of targetX3,
// targetY3, collectColor6, targetX4, targetY4, collectColor8 that is not one.
StoredValues storedValues();

using Entry = std::pair<std::string, std::string>;

// The coordinates files, in the data directory (storage::SCRIPT_DIR).
std::filesystem::path creating_coords_path();
std::filesystem::path completed_coords_path();

// The store operations; every failure goes to the caller as an exception.
void startCoordsFile(const std::vector<Entry>& entries);
void appendCoordsFile(const std::vector<Entry>& entries);
// Gives the working file's last line of entry's key entry's value, in its place; the file is
// replaced whole. Throws std::runtime_error when the file holds no line of that key.
void correctCoordsEntry(const Entry& entry);
void completeCoordsFile();
bool coordsFileExists();

void removeCoordsFile();
void load_global_variables_from_file(const std::filesystem::path& path);
// The load of a file's text; fileName names the file in error messages.
void loadCalibrationText(const std::string& text, const std::string& fileName);

}  // namespace calibration
