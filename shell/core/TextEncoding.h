#pragma once
// Decoding byte arrays to the shell's text form (UTF-8 in std::string) the way the platform's
// decoders do: every ill-formed sequence becomes U+FFFD, one replacement per maximal ill-formed
// subpart, so that the same bytes always give the same text (UTF-8 is read by engine/core/Utf8.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keel::TextEncoding {

// The bytes of a text as they are held (UTF-8 for the shell's texts).
inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// UTF-8 bytes to text; ill-formed sequences become U+FFFD.
std::string DecodeUtf8(std::span<const uint8_t> bytes);

// Text whose encoding a leading byte-order mark selects (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE); the
// mark is not part of the text. Without a mark the bytes are UTF-8.
std::string DecodeDetectingBom(std::span<const uint8_t> bytes);

}  // namespace keel::TextEncoding
