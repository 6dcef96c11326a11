#pragma once
// The audio files keel-content packs as audio clips, each checked to decode from start to end
// before it goes into a bundle: a clip the player could not play fails the build, naming the file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace keel::content {

// The clip's asset name for a file's lower-case path in its bundle folder, the extension dropped
// ("sfx/click.ogg" -> "sfx/click"); "" for a file that is not audio (.wav, .ogg, .oga, .opus,
// .flac are).
std::string AudioClipName(const std::string& lowerPath);
// The file's bytes once they decode; throws ContentError "<file>: <why>" otherwise.
std::vector<uint8_t> ReadCheckedAudio(const std::filesystem::path& file);

}  // namespace keel::content
