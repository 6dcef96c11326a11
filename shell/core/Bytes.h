#pragma once
// UtilsExtend: integers, floats, byte arrays and texts; base64, hexadecimal, MD5, identifiers and
// the payload cipher for the logic module. Stateless; callable from any thread.
//
// The byte orders are fixed by the wire and by callers; two pairs are named after the opposite
// order of what they do, and keep their names:
//   IntToBytes / BytesToInt               big-endian
//   IntToBytesLittEnd / BytesToIntLittEnd big-endian too
//   IntoBytesBigEnd / BytesToIntBigEnd    little-endian
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace keel::UtilsExtend {

// A text that is not in the format an operation expects (bad base64).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::array<uint8_t, 4> IntToBytes(int32_t value);
// 0 unless src holds exactly 4 bytes.
int32_t BytesToInt(std::span<const uint8_t> src);
std::array<uint8_t, 4> IntToBytesLittEnd(int32_t value);
// 0 unless src holds exactly 4 bytes.
int32_t BytesToIntLittEnd(std::span<const uint8_t> src);
std::array<uint8_t, 4> IntoBytesBigEnd(int32_t num);
// Reads the first 4 bytes; throws std::invalid_argument when data holds fewer.
int32_t BytesToIntBigEnd(std::span<const uint8_t> data);

int32_t SingleToInt32Bits(float value);
float Int32BitsToSingle(int32_t value);

// Standard alphabet, "=" padding, no line breaks.
std::string ToBase64(std::span<const uint8_t> bys);
// White space (space, tab, CR, LF) is ignored; anything else that is not base64 throws FormatError.
std::vector<uint8_t> Base64ToBytes(std::string_view base64String);

// Two lower-case hexadecimal digits per byte.
std::string ByesToHex(std::span<const uint8_t> by);

// The 16 MD5 digest bytes of strText's UTF-8 bytes, decoded back as UTF-8 text with every
// ill-formed sequence replaced by U+FFFD. Not a hexadecimal digest: use ByesToHex for that.
std::string MD5Encrypt(std::string_view strText);
// The raw 16-byte MD5 digest.
std::array<uint8_t, 16> MD5(std::span<const uint8_t> bytes);

// The first 8 bytes of a new random version-4 identifier in its little-endian byte form, read as a
// little-endian int64: 60 random bits under the version nibble 0100, so always positive.
int64_t UUID();

// The payload cipher (DES-CBC, PKCS#7, a fresh chain per call); nullopt and one error log line on
// any failure. cryptBytes is the plain text when enciphering.
std::optional<std::vector<uint8_t>> EncryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                     std::span<const uint8_t> tmpkey, std::span<const uint8_t> tmpiv);
std::optional<std::vector<uint8_t>> DecryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                     std::span<const uint8_t> tmpkey, std::span<const uint8_t> tmpiv);

}  // namespace keel::UtilsExtend
