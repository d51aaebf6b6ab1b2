#include "assets/base64.h"

#include <array>
#include <stdexcept>

namespace assets {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kSkipped = -1;
constexpr int kPadding = -2;

constexpr std::array<int, 256> decodingTable() {
    std::array<int, 256> table{};
    for (auto& entry : table) entry = kSkipped;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    table['='] = kPadding;
    return table;
}

}  // namespace

std::vector<std::uint8_t> decodeBase64(const std::string& text) {
    static constexpr auto table = decodingTable();
    // Sized for the most the text can hold and cut to what it held: the built-in artwork
    // is decoded at every start, so each byte is written in place.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::uint8_t* out = bytes.data();
    std::uint32_t bits = 0;
    std::size_t count = 0;
    std::size_t padding = 0;
    for (unsigned char c : text) {
        const int value = table[c];
        if (value < 0) {
            if (value == kPadding) ++padding;
            continue;
        }
        if (padding > 0) throw std::invalid_argument("Invalid base64-encoded string: data after padding");
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if ((++count & 3) == 0) {
            out[0] = static_cast<std::uint8_t>(bits >> 16);
            out[1] = static_cast<std::uint8_t>(bits >> 8);
            out[2] = static_cast<std::uint8_t>(bits);
            out += 3;
            bits = 0;
        }
    }
    switch (count % 4) {
    case 0:
        break;
    case 1:
        throw std::invalid_argument("Invalid base64-encoded string: number of data characters (" +
                                    std::to_string(count) + ") cannot be 1 more than a multiple of 4");
    case 2:
        if (padding < 2) throw std::invalid_argument("Incorrect padding");
        *out++ = static_cast<std::uint8_t>(bits >> 4);
        break;
    case 3:
        if (padding < 1) throw std::invalid_argument("Incorrect padding");
        *out++ = static_cast<std::uint8_t>(bits >> 10);
        *out++ = static_cast<std::uint8_t>(bits >> 2);
        break;
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

std::string encodeBase64(const std::uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(data[i]) << 16;
        if (i + 1 < size) group |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size) group |= data[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < size ? kAlphabet[group & 63] : '=';
    }
    return text;
}

}  // namespace assets
