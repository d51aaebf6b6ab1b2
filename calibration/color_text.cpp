#include "calibration/color_text.h"

#include <cstdio>

namespace calibration {
namespace {

// One channel as colorText writes it: "0", or 1 to 3 digits without a leading zero, at most 255.
std::optional<std::uint8_t> channel(const std::string& text, std::size_t& at) {
    const std::size_t start = at;
    int value = 0;
    while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    const std::size_t digits = at - start;
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0') || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

bool literal(const std::string& text, std::size_t& at, const char* expected) {
    const std::string wanted(expected);
    if (text.compare(at, wanted.size(), wanted) != 0) return false;
    at += wanted.size();
    return true;
}

}  // namespace

std::string colorText(const platform::Rgb& color) {
    return "(" + std::to_string(color.r) + ", " + std::to_string(color.g) + ", " + std::to_string(color.b) + ")";
}

std::optional<platform::Rgb> parseColorText(const std::string& text) {
    std::size_t at = 0;
    if (!literal(text, at, "(")) return std::nullopt;
    const auto r = channel(text, at);
    if (!r || !literal(text, at, ", ")) return std::nullopt;
    const auto g = channel(text, at);
    if (!g || !literal(text, at, ", ")) return std::nullopt;
    const auto b = channel(text, at);
    if (!b || !literal(text, at, ")") || at != text.size()) return std::nullopt;
    return platform::Rgb{*r, *g, *b};
}

std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 40;
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    shown += '"';
    if (text.size() > kShown) shown += "... (" + std::to_string(text.size()) + " bytes in all)";
    return shown;
}

}  // namespace calibration
