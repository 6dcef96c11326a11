#pragma once
// Writes a zip archive into memory, reproducibly: entries in the order given, deflated, each
// stamped with the same fixed time, so the same inputs always give the same bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keel::engine {

struct ZipEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Throws ZipError (ZipReader.h) when libzip fails.
std::vector<uint8_t> WriteZip(const std::vector<ZipEntry>& entries);

}  // namespace keel::engine
