#pragma once

#include <optional>
#include <string>

namespace watch {

// The four watch steps. Each ends by calling the next, nested; the chain ends only through
// the nesting limit or an error, both of which restart the program.
void checkColor();
void checkColor2();
void callBackBlueButton2();
void callBackBlueButton();

// Whether the pixel at (x, y) of a fresh capture shows exactly target_color (ColorText).
bool detect_color_at_pixel2(int x, int y, const std::string& target_color);
bool detect_color_at_pixel3(int x, int y, const std::string& target_color);

// A calibration value as a whole number: optional blanks, an optional sign and decimal
// digits. Anything else, or an unset value, throws std::invalid_argument.
int wholeNumber(const std::optional<std::string>& value, const char* name);

}  // namespace watch
