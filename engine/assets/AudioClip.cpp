/*
 * Keeps the encoded bytes untouched and, when they begin as RIFF/WAVE, walks the chunks once
 * during construction to fill in the format fields.
 */
#include "engine/assets/AudioClip.h"

#include <string_view>

namespace keel::engine {
namespace {

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}
uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string_view Tag(std::span<const uint8_t> b, size_t at) {
    return {reinterpret_cast<const char*>(b.data()) + at, 4};
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<uint8_t> bytes)
    : Asset(kType, std::move(name)), bytes_(std::move(bytes)) {
    if (bytes_.size() >= 12 && Tag(bytes_, 0) == "RIFF" && Tag(bytes_, 8) == "WAVE") ReadWaveHeader();
}

void AudioClip::ReadWaveHeader() {
    const std::span<const uint8_t> b(bytes_);
    int blockAlign = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view tag = Tag(b, at);
        const uint32_t size = Le32(b, at + 4);
        // The loop condition keeps this subtraction from wrapping; a chunk reaching past the end
        // of the file leads to the throw below.
        if (size > b.size() - at - 8) break;
        // Sixteen bytes of body cover every field read here, the last of which ends at at + 22.
        if (tag == "fmt " && size >= 16) {
            channels_ = Le16(b, at + 10);
            frequency_ = static_cast<int>(Le32(b, at + 12));
            blockAlign = Le16(b, at + 20);
        } else if (tag == "data" && blockAlign > 0) {
            // Whole frames only: 10 bytes at a block size of 4 give 2. A data chunk met before the
            // format is skipped like an unknown one.
            samples_ = size / static_cast<uint32_t>(blockAlign);
            return;
        }
        // Chunks are padded to even length, so a size of 5 advances by 14.
        at += 8 + size + (size & 1);
    }
    throw AssetError("audio clip " + Name() + " has a broken WAVE header");
}

}  // namespace keel::engine
