#pragma once
// A supplementary-metadata image: the ABI record (LibraryAbi.h) of one player library as a logic
// module was built against it. The content build writes one per library into the scripts bundle
// beside the module; the player checks each against its own libraries (MetadataLoader.h).
//
// The image is UTF-8 JSON:
//   {"format": 1, "library": "keel_shell", "fingerprint": "<32 hex>", "abi": "<ABI tag>",
//    "headers": {"shell/core/Format.h": "<32 hex>", ...}}
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hotload/LibraryAbi.h"

namespace keel::engine {

// Header path -> hash, in path order.
using AbiHeaderTable = std::map<std::string, std::string, std::less<>>;

struct MetadataImage {
    static constexpr int kFormat = 1;

    int format = kFormat;
    std::string library;
    std::string fingerprint;
    std::string abi;
    AbiHeaderTable headers;
};

// The fingerprint of a header table: the first 128 bits, as lower-case hex, of the SHA-256 of
// library "\n" abiTag "\n" and one line "path hash\n" per header in path order (the same digest
// cmake/KeelAbiSource.cmake compiles into each library).
std::string ComputeAbiFingerprint(std::string_view library, std::string_view abiTag, const AbiHeaderTable& headers);

// The image bytes for a library of the running process, for the content build. Throws
// std::invalid_argument when this process has no library of that name.
std::vector<uint8_t> WriteMetadataImage(std::string_view library);
std::vector<uint8_t> WriteMetadataImage(const LibraryAbi& abi);
std::vector<uint8_t> WriteMetadataImage(const MetadataImage& image);

// Why an image could not be read.
enum class MetadataImageError { NotARecord, UnsupportedFormat };

struct ParsedMetadataImage {
    std::optional<MetadataImage> image;
    // Why, when image is empty.
    MetadataImageError error = MetadataImageError::NotARecord;
    std::string detail;
};

// Reads an image; one whose fingerprint does not match its own header table is not a record
// (corrupted or edited). The record is read within 1 MiB of text, 16 levels and
// 20,000 JSON values.
ParsedMetadataImage ParseMetadataImage(std::span<const uint8_t> bytes);

}  // namespace keel::engine
