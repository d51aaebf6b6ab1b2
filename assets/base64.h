#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Standard base64 with "=" padding. Characters outside the alphabet, such as white space,
// are skipped. Throws std::invalid_argument when the data characters do not add up.
std::vector<std::uint8_t> decodeBase64(const std::string& text);

std::string encodeBase64(const std::uint8_t* data, std::size_t size);

}  // namespace assets
