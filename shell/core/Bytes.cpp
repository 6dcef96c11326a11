#include "shell/core/Bytes.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <bit>

#include "shell/core/DesCbc.h"
#include "shell/core/TextEncoding.h"

namespace keel::UtilsExtend {
namespace {

std::array<uint8_t, 4> BigEndian(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

int32_t ReadBigEndian(std::span<const uint8_t> src) {
    const uint32_t u = (uint32_t{src[0]} << 24) | (uint32_t{src[1]} << 16) | (uint32_t{src[2]} << 8) | src[3];
    return static_cast<int32_t>(u);
}

bool IsBase64Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The text without white space, checked to be whole quads of the alphabet with at most two "="
// at the very end; what OpenSSL's block decoder then needs.
std::string CanonicalBase64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text)
        if (!IsBase64Space(c)) clean.push_back(c);
    if (clean.size() % 4 != 0) throw FormatError("Invalid base64 text: its length is not a multiple of 4");
    size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    for (size_t i = 0; i + padding < clean.size(); ++i) {
        if (!IsBase64Char(clean[i]))
            throw FormatError(fmt::format("Invalid base64 text: the character at position {} is not base64", i));
    }
    return clean;
}

}  // namespace

std::array<uint8_t, 4> IntToBytes(int32_t value) { return BigEndian(value); }

int32_t BytesToInt(std::span<const uint8_t> src) { return src.size() == 4 ? ReadBigEndian(src) : 0; }

std::array<uint8_t, 4> IntToBytesLittEnd(int32_t value) { return BigEndian(value); }

int32_t BytesToIntLittEnd(std::span<const uint8_t> src) { return BytesToInt(src); }

std::array<uint8_t, 4> IntoBytesBigEnd(int32_t num) {
    const auto u = static_cast<uint32_t>(num);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

int32_t BytesToIntBigEnd(std::span<const uint8_t> data) {
    if (data.size() < 4) throw std::invalid_argument("Destination array is not long enough: 4 bytes are needed");
    const uint32_t u = data[0] | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) | (uint32_t{data[3]} << 24);
    return static_cast<int32_t>(u);
}

int32_t SingleToInt32Bits(float value) { return std::bit_cast<int32_t>(value); }

float Int32BitsToSingle(int32_t value) { return std::bit_cast<float>(value); }

// OpenSSL's block coders count in int, so long inputs go through in whole quads of this size.
constexpr size_t kCodeChunk = size_t{3} << 24;

std::string ToBase64(std::span<const uint8_t> bys) {
    std::string out(4 * ((bys.size() + 2) / 3) + 1, '\0');
    size_t written = 0;
    for (size_t at = 0; at < bys.size(); at += kCodeChunk) {
        const auto part = bys.subspan(at, std::min(kCodeChunk, bys.size() - at));
        written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                       part.data(), static_cast<int>(part.size())));
    }
    out.resize(written);
    return out;
}

std::vector<uint8_t> Base64ToBytes(std::string_view base64String) {
    const std::string clean = CanonicalBase64(base64String);
    std::vector<uint8_t> out(clean.size() / 4 * 3);
    const size_t textChunk = kCodeChunk / 3 * 4;
    for (size_t at = 0; at < clean.size(); at += textChunk) {
        const size_t size = std::min(textChunk, clean.size() - at);
        if (EVP_DecodeBlock(out.data() + at / 4 * 3, reinterpret_cast<const unsigned char*>(clean.data() + at),
                            static_cast<int>(size)) < 0)
            throw FormatError("Invalid base64 text");
    }
    // The block decoder writes a byte for each "=" too; they are not data.
    size_t padding = 0;
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '='; ++it) ++padding;
    out.resize(out.size() - padding);
    return out;
}

std::string ByesToHex(std::span<const uint8_t> by) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(by.size() * 2);
    for (const uint8_t b : by) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::array<uint8_t, 16> MD5(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 16> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != digest.size())
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

std::string MD5Encrypt(std::string_view strText) {
    const auto digest = MD5(TextEncoding::AsBytes(strText));
    return TextEncoding::DecodeUtf8(digest);
}

int64_t UUID() {
    // RFC 4122 version 4: fields big-endian, the version nibble on top of time_hi_and_version.
    std::array<uint8_t, 16> id{};
    if (RAND_bytes(id.data(), static_cast<int>(id.size())) != 1) throw std::runtime_error("No random bytes available");
    id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);
    id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);
    // The little-endian byte form stores time_low, time_mid and time_hi least significant byte
    // first, so its first 8 bytes read as a little-endian int64 are these fields stacked.
    const uint64_t timeLow = (uint64_t{id[0]} << 24) | (uint64_t{id[1]} << 16) | (uint64_t{id[2]} << 8) | id[3];
    const uint64_t timeMid = (uint64_t{id[4]} << 8) | id[5];
    const uint64_t timeHi = (uint64_t{id[6]} << 8) | id[7];
    return static_cast<int64_t>(timeLow | (timeMid << 32) | (timeHi << 48));
}

std::optional<std::vector<uint8_t>> EncryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                     std::span<const uint8_t> tmpkey, std::span<const uint8_t> tmpiv) {
    return DesCbc::TryTransform(true, cryptBytes, tmpkey, tmpiv);
}

std::optional<std::vector<uint8_t>> DecryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                     std::span<const uint8_t> tmpkey, std::span<const uint8_t> tmpiv) {
    return DesCbc::TryTransform(false, cryptBytes, tmpkey, tmpiv);
}

}  // namespace keel::UtilsExtend
