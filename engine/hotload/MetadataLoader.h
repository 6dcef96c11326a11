#pragma once
// The supplementary-metadata loader: checks a logic module's metadata images (MetadataImage.h)
// against the libraries of the running player, one image per call, answering with an error code.
//
// Modes:
//   Consistent — the image's fingerprint must equal the running library's: the module was built
//                against exactly these headers and this compiler ABI.
//   SuperSet   — the running library may offer more than the module was built against: the ABI
//                tags must be equal and every header the image lists must be present with the
//                same hash; headers the image does not list (added since) do not matter.
// In both modes an image for a library this process does not have gives AOT_ASSEMBLY_NOT_FIND:
// nothing here can satisfy what the module expects of it. The caller decides what a non-zero
// code means; the start-up driver logs it and goes on.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keel::engine {

enum class HomologousImageMode : int32_t { Consistent = 0, SuperSet = 1 };

enum class LoadImageErrorCode : int32_t {
    OK = 0,
    BAD_IMAGE_FORMAT = 1,          // not a metadata image (not JSON, members missing or mistyped)
    UNSUPPORT_FORMATED_IMAGE = 2,  // a metadata image of a format this player does not read
    AOT_ASSEMBLY_NOT_FIND = 3,     // names a library this process does not have
    ABI_MISMATCH = 4,              // the library is here, but not as the module was built against it
    INVALID_HOMOLOGOUS_MODE = 5,   // the mode is none of HomologousImageMode
};

// "Consistent", "SuperSet"; "Unknown" for a value outside the enumeration.
std::string_view HomologousImageModeName(HomologousImageMode mode);
// The constant's own name ("OK", "ABI_MISMATCH" ...); "UNKNOWN_ERROR" for any other value.
std::string_view LoadImageErrorCodeName(LoadImageErrorCode code);

struct MetadataCheck {
    LoadImageErrorCode code;
    std::string detail;  // what did not match, for a non-zero code
};

MetadataCheck CheckMetadataImage(std::span<const uint8_t> image, HomologousImageMode mode);

struct MetadataImage;
// The same check for a record already read (an image, or the ABI record a content manifest
// carries for its logic module): codes AOT_ASSEMBLY_NOT_FIND, ABI_MISMATCH or
// INVALID_HOMOLOGOUS_MODE, or OK.
MetadataCheck CheckLibraryRecord(const MetadataImage& record, HomologousImageMode mode);

inline LoadImageErrorCode LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode) {
    return CheckMetadataImage(image, mode).code;
}

}  // namespace keel::engine
