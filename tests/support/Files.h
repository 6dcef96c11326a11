#pragma once
// Whole-file reads and writes for tests and benchmarks. Writes create the parent folders; every
// failure throws std::runtime_error naming the file, so a test never reads an empty text for a
// file that is not there.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteText(const std::filesystem::path& path, std::string_view text);

inline std::vector<uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace keel::test
