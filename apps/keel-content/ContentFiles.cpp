/*
 * Reads whole files into memory, replaces files through a temporary one and computes CRC-32,
 * reporting each file failure as a ContentError that names the path.
 */
#include "ContentFiles.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace keel::content {

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const fs::path& path) {
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

void WriteFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, fs::perms perms) {
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // Set before the first byte goes out, so the content is not on disk under the default
        // permissions; perms::unknown leaves the defaults alone.
        if (perms != fs::perms::unknown) fs::permissions(temp, perms);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a write that fails only then still shows in the check
        // below, before the rename.
        out.close();
        if (!out) throw ContentError("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) throw ContentError("cannot rename " + temp.string() + ": " + ec.message());
}

void WriteFileAtomically(const fs::path& path, std::string_view text, fs::perms perms) {
    WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), perms);
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    size_t at = 0;
    while (at < bytes.size()) {  // crc32 takes a 32-bit length
        // A 2.5 GiB buffer goes through as 1, 1 and 0.5 GiB, with crc carried along.
        const auto n = static_cast<uInt>(std::min<size_t>(bytes.size() - at, 1u << 30));
        crc = crc32(crc, bytes.data() + at, n);
        at += n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace keel::content
