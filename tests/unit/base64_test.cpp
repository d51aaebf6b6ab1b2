#include <gtest/gtest.h>

#include "assets/base64.h"

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Base64, RoundTripsAndSkipsCharactersOutsideTheAlphabet) {
    const std::string original = "Clerivo\x01\xff";
    const auto encoded = assets::encodeBase64(reinterpret_cast<const std::uint8_t*>(original.data()), original.size());
    EXPECT_EQ(text(assets::decodeBase64(encoded)), original);
    EXPECT_EQ(text(assets::decodeBase64("\n        " + encoded.substr(0, 5) + " \r\n" + encoded.substr(5) + "\n    ")),
              original);
    EXPECT_EQ(text(assets::decodeBase64("")), "");
    EXPECT_EQ(text(assets::decodeBase64(" \n ")), "");
}

TEST(Base64, EveryLengthComesBackWhole) {
    // Each remainder of three, with and without white space around the text.
    std::vector<std::uint8_t> bytes;
    for (int length = 0; length <= 50; ++length) {
        const auto encoded = assets::encodeBase64(bytes.data(), bytes.size());
        EXPECT_EQ(assets::decodeBase64(encoded), bytes) << length;
        EXPECT_EQ(assets::decodeBase64("\n  " + encoded + "\n  "), bytes) << length;
        bytes.push_back(static_cast<std::uint8_t>(255 - 7 * length));
    }
}

TEST(Base64, AWrongNumberOfCharactersFails) {
    for (const char* bad : {"QUJD" "R", "QUJDRA", "QUJDREU", "QQ==QQ=="}) {
        EXPECT_THROW(assets::decodeBase64(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
