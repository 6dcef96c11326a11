/*
 * Decides whether the running process can serve a module built against a given library record.
 * Bytes are parsed first and parse errors are mapped to load codes; the record then goes through
 * the same path as one supplied directly: mode check, library lookup by name, and the comparison
 * the mode selects. Outcomes are returned as a code with a detail text, and no state is kept here.
 */
#include "engine/hotload/MetadataLoader.h"

#include <fmt/format.h>

#include "engine/hotload/LibraryAbi.h"
#include "engine/hotload/MetadataImage.h"

namespace keel::engine {
namespace {

MetadataCheck Mismatch(std::string detail) { return {LoadImageErrorCode::ABI_MISMATCH, std::move(detail)}; }

// One string comparison is enough because a fingerprint covers the library name, the ABI tag and
// the whole header table. A header added to the running library therefore fails here, though
// CheckSuperSet would accept it.
MetadataCheck CheckConsistent(const MetadataImage& image, const LibraryAbi& running) {
    if (image.fingerprint == running.fingerprint) return {LoadImageErrorCode::OK, {}};
    return Mismatch(fmt::format("{}: built against fingerprint {}, running {}", image.library, image.fingerprint,
                                running.fingerprint));
}

// Ignores the fingerprints and compares their ingredients. An image listing a.h passes against a
// library with a.h and b.h if the tags and the hash of a.h agree; the reverse fails, since b.h is
// gone. The first difference ends the check, so the detail names one header at most.
MetadataCheck CheckSuperSet(const MetadataImage& image, const LibraryAbi& running) {
    if (image.abi != running.abiTag)
        return Mismatch(
            fmt::format("{}: built with ABI \"{}\", running \"{}\"", image.library, image.abi, running.abiTag));
    for (const auto& [path, hash] : image.headers) {
        const AbiHeader* found = nullptr;
        for (const auto& h : running.headers)
            if (h.path == path) found = &h;
        if (found == nullptr) return Mismatch(fmt::format("{}: header {} is gone", image.library, path));
        if (found->hash != hash) return Mismatch(fmt::format("{}: header {} has changed", image.library, path));
    }
    return {LoadImageErrorCode::OK, {}};
}

}  // namespace

std::string_view HomologousImageModeName(HomologousImageMode mode) {
    switch (mode) {
        case HomologousImageMode::Consistent:
            return "Consistent";
        case HomologousImageMode::SuperSet:
            return "SuperSet";
    }
    // Reached when an integer outside the enumeration was cast to the mode.
    return "Unknown";
}

std::string_view LoadImageErrorCodeName(LoadImageErrorCode code) {
    switch (code) {
        case LoadImageErrorCode::OK:
            return "OK";
        case LoadImageErrorCode::BAD_IMAGE_FORMAT:
            return "BAD_IMAGE_FORMAT";
        case LoadImageErrorCode::UNSUPPORT_FORMATED_IMAGE:
            return "UNSUPPORT_FORMATED_IMAGE";
        case LoadImageErrorCode::AOT_ASSEMBLY_NOT_FIND:
            return "AOT_ASSEMBLY_NOT_FIND";
        case LoadImageErrorCode::ABI_MISMATCH:
            return "ABI_MISMATCH";
        case LoadImageErrorCode::INVALID_HOMOLOGOUS_MODE:
            return "INVALID_HOMOLOGOUS_MODE";
    }
    return "UNKNOWN_ERROR";
}

MetadataCheck CheckMetadataImage(std::span<const uint8_t> bytes, HomologousImageMode mode) {
    // Comes before parsing, so a bad mode is reported whatever the bytes hold.
    if (mode != HomologousImageMode::Consistent && mode != HomologousImageMode::SuperSet)
        return {LoadImageErrorCode::INVALID_HOMOLOGOUS_MODE, fmt::format("mode {}", static_cast<int32_t>(mode))};
    auto parsed = ParseMetadataImage(bytes);
    if (!parsed.image) {
        const auto code = parsed.error == MetadataImageError::UnsupportedFormat
                              ? LoadImageErrorCode::UNSUPPORT_FORMATED_IMAGE
                              : LoadImageErrorCode::BAD_IMAGE_FORMAT;
        return {code, std::move(parsed.detail)};
    }
    return CheckLibraryRecord(*parsed.image, mode);
}

MetadataCheck CheckLibraryRecord(const MetadataImage& image, HomologousImageMode mode) {
    // Repeated because callers with a record in hand enter here directly. The choice at the end
    // treats anything but Consistent as SuperSet and relies on this test.
    if (mode != HomologousImageMode::Consistent && mode != HomologousImageMode::SuperSet)
        return {LoadImageErrorCode::INVALID_HOMOLOGOUS_MODE, fmt::format("mode {}", static_cast<int32_t>(mode))};
    // The pointer stays valid after the registry's lock is released: records sit in a deque that
    // is only appended to.
    const LibraryAbi* running = FindLibraryAbi(image.library);
    if (running == nullptr)
        return {LoadImageErrorCode::AOT_ASSEMBLY_NOT_FIND, fmt::format("no library {} in this process", image.library)};
    return mode == HomologousImageMode::Consistent ? CheckConsistent(image, *running) : CheckSuperSet(image, *running);
}

}  // namespace keel::engine
