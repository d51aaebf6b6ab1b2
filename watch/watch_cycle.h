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

// Whether the pixel at (x, y) of a fresh capture shows exactly target_color (ColorText), or
// exactly hover_color when one is given: the colour the spot shows with the pointer resting
// on it, as the guided setup sampled it. An agent leaves the pointer where they last clicked,
// often on the default button itself.
bool detect_color_at_pixel2(int x, int y, const std::string& target_color,
                            const std::optional<std::string>& hover_color = std::nullopt);
bool detect_color_at_pixel3(int x, int y, const std::string& target_color,
                            const std::optional<std::string>& hover_color = std::nullopt);

}  // namespace watch
