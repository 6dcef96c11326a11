/*
 * Names audio clips by cutting a known suffix off the path, and test-decodes a file during the
 * build while keeping its encoded bytes as the result.
 */
#include "AudioCheck.h"

#include <array>
#include <string_view>

#include "ContentFiles.h"
#include "engine/audio/AudioDecoder.h"

namespace keel::content {

std::string AudioClipName(const std::string& lowerPath) {
    static constexpr std::array<std::string_view, 5> kSuffixes{".wav", ".ogg", ".oga", ".opus", ".flac"};
    for (const std::string_view suffix : kSuffixes)
        if (lowerPath.size() > suffix.size() && lowerPath.ends_with(suffix))
            return lowerPath.substr(0, lowerPath.size() - suffix.size());
    return {};
}

std::vector<uint8_t> ReadCheckedAudio(const std::filesystem::path& file) {
    auto bytes = ReadFileBytes(file);
    try {
        // The decoded sound is dropped: the call is made for the error it raises on a bad file.
        engine::DecodeAudio(bytes, file.string());
    } catch (const engine::AudioDecodeError& e) {
        throw ContentError(e.what());
    }
    return bytes;
}

}  // namespace keel::content
