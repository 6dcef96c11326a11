/*
 * Both readers share one opener and copy the stream to its end, and the text writer hands its
 * characters to the byte writer. Binary mode on both sides keeps every byte as it is.
 */
#include "support/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace keel::test {

namespace fs = std::filesystem;

namespace {

std::ifstream OpenForReading(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return in;
}

}  // namespace

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in = OpenForReading(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path) {
    std::ifstream in = OpenForReading(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
    // A bare file name such as "a.txt" has no parent part, so there is no folder to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing pushes out the buffered bytes, so a failed open, write or flush is caught by this
    // one check.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const fs::path& path, std::string_view text) {
    WriteBytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace keel::test
