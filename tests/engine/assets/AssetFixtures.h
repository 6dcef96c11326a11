#pragma once
// Small payloads for bundle tests: a PNG header of a chosen size, a WAVE file, byte helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The PNG signature and IHDR chunk: all a texture reads from the file.
inline std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth, colour type, methods, CRC
    return png;
}

// A 16-bit PCM WAVE file with the given channels, rate and sample frames of silence.
inline std::vector<uint8_t> Wave(uint16_t channels, uint32_t rate, uint32_t frames) {
    const uint32_t align = channels * 2u;
    const uint32_t dataSize = frames * align;
    std::vector<uint8_t> out;
    auto tag = [&](std::string_view t) { out.insert(out.end(), t.begin(), t.end()); };
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    tag("RIFF"), le(36 + dataSize, 4), tag("WAVE");
    tag("fmt "), le(16, 4), le(1, 2), le(channels, 2), le(rate, 4), le(rate * align, 4), le(align, 2), le(16, 2);
    tag("data"), le(dataSize, 4);
    out.resize(out.size() + dataSize);
    return out;
}

}  // namespace keel::test
