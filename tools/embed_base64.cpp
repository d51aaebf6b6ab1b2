// Build helper: turns a binary file into a C++ source that defines
//   std::string assets::NAME()
// returning the file's base64 text, held as an array of short string literals (some
// compilers cap one literal at 16 KB) and joined at run time.
// Usage: embed_base64 INPUT OUTPUT NAME [padded]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/base64.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: embed_base64 INPUT OUTPUT NAME [padded]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "embed_base64: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    const std::string text = assets::encodeBase64(bytes.data(), bytes.size());
    const bool padded = argc > 4 && std::string(argv[4]) == "padded";

    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated from " << argv[1] << "; do not edit.\n#include <string>\n\nnamespace assets {\nnamespace {\n"
        << "const char* const kChunks[] = {\n";
    constexpr std::size_t kChunk = 4000;
    for (std::size_t i = 0; i < text.size(); i += kChunk) out << "    \"" << text.substr(i, kChunk) << "\",\n";
    out << "    \"\",\n};\n}  // namespace\n\nstd::string " << argv[3] << "() {\n    std::string text;\n    text.reserve("
        << text.size() + 32 << ");\n";
    if (padded) out << "    text += \"\\n        \";\n";
    out << "    for (const char* chunk : kChunks) text += chunk;\n";
    if (padded) out << "    text += \"\\n    \";\n";
    out << "    return text;\n}\n\n}  // namespace assets\n";
    out.close();
    if (!out) {
        std::cerr << "embed_base64: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
