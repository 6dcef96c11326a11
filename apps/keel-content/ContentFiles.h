#pragma once
// File helpers of the content tool: whole-file reads, and writes that never leave a half-written
// file under the final name.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace keel::content {

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
// Writes a temporary file beside the target, then renames it over the target.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::filesystem::perms perms = std::filesystem::perms::unknown);
void WriteFileAtomically(const std::filesystem::path& path, std::string_view text,
                         std::filesystem::perms perms = std::filesystem::perms::unknown);
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace keel::content
