#pragma once
// Gzip (RFC 1952) compression of byte arrays, and of texts carried as base64. Stateless; callable
// from any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keel::Compress {

// base64 of the gzip stream of the text's UTF-8 bytes.
std::string CompressString(std::string_view str);
// One complete gzip stream (zlib's default level, modification time 0) holding data.
std::vector<uint8_t> CompressData(std::span<const uint8_t> data);
// The bytes of a gzip stream (members one after the other are read in turn). A corrupt or
// truncated stream throws std::runtime_error carrying only the decoder's message.
std::vector<uint8_t> Decompress(std::span<const uint8_t> data);
// UTF-8 text of the decompressed bytes of a base64 text. Bad base64 throws
// UtilsExtend::FormatError, unwrapped.
std::string DecompressString(std::string_view str);

}  // namespace keel::Compress
