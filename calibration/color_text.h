#pragma once

#include <optional>
#include <string>

#include "platform/screen.h"

namespace calibration {

// The text form of a colour, as stored and compared: "(30, 30, 46)".
std::string colorText(const platform::Rgb& color);

// The colour whose text form is exactly this text, or nothing when no colour has it (a value
// above 255 or below 0, a leading zero or plus sign, other blanks, not three numbers): a
// stored colour of that kind never matches a pixel.
std::optional<platform::Rgb> parseColorText(const std::string& text);

// A value as a message shows it: in quotes, every byte outside printable ASCII written as
// \xHH, and cut short after its first 40 characters with its full length given.
std::string quoted(const std::string& text);

}  // namespace calibration
