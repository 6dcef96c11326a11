/*
 * Turns a library's ABI record into JSON bytes and back. Writing narrows in steps: a library name
 * is looked up among the registered records, the record is copied into an image, and the image is
 * serialised. Reading goes the other way, stops at the first member that is absent or mistyped,
 * and ends by recomputing the fingerprint from the members just read. Nothing is kept between
 * calls.
 */
#include "engine/hotload/MetadataImage.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/BoundedJson.h"
#include "engine/hotload/detail/Digest.h"

namespace keel::engine {
namespace {

// A library's header table runs to hundreds of entries; the table is copied once more into the
// image.
constexpr JsonLimits kRecordLimits{size_t{1} << 20, 16, 20000};

// The default error suits every refusal but that of the format number, which passes its own.
ParsedMetadataImage Fail(std::string detail, MetadataImageError error = MetadataImageError::NotARecord) {
    return {std::nullopt, error, std::move(detail)};
}

// Leaves out untouched when it returns false. An empty string counts as present, so a caller that
// needs text must test for it.
bool ReadString(const nlohmann::json& record, const char* member, std::string& out) {
    const auto it = record.find(member);
    if (it == record.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

// Library "a", tag "b" and one header "x.h" with hash "h" give the digest input "a\nb\nx.h h\n".
// The map's sorted order makes the result independent of the order in which headers were added.
std::string ComputeAbiFingerprint(std::string_view library, std::string_view abiTag, const AbiHeaderTable& headers) {
    std::string input = fmt::format("{}\n{}\n", library, abiTag);
    for (const auto& [path, hash] : headers) input += fmt::format("{} {}\n", path, hash);
    return Sha256Hex({reinterpret_cast<const uint8_t*>(input.data()), input.size()}, 32);
}

std::vector<uint8_t> WriteMetadataImage(std::string_view library) {
    const auto* abi = FindLibraryAbi(library);
    if (abi == nullptr) throw std::invalid_argument(fmt::format("no library {} in this process", library));
    return WriteMetadataImage(*abi);
}

std::vector<uint8_t> WriteMetadataImage(const LibraryAbi& abi) {
    MetadataImage image;
    image.library = abi.library;
    image.fingerprint = abi.fingerprint;
    image.abi = abi.abiTag;
    // The fingerprint above is copied, not recomputed, so it must already agree with these headers
    // or ParseMetadataImage will refuse the bytes. For a path listed twice, emplace keeps the
    // first hash.
    for (const auto& header : abi.headers) image.headers.emplace(header.path, header.hash);
    return WriteMetadataImage(image);
}

std::vector<uint8_t> WriteMetadataImage(const MetadataImage& image) {
    // The ordered type writes members in the order they are set here, so equal images give equal
    // bytes.
    nlohmann::ordered_json record;
    record["format"] = image.format;
    record["library"] = image.library;
    record["fingerprint"] = image.fingerprint;
    record["abi"] = image.abi;
    record["headers"] = nlohmann::ordered_json::object();
    for (const auto& [path, hash] : image.headers) record["headers"][path] = hash;
    const std::string text = record.dump(1);
    return {text.begin(), text.end()};
}

ParsedMetadataImage ParseMetadataImage(std::span<const uint8_t> bytes) {
    const auto read = ReadJson(bytes, kRecordLimits);
    if (read.fault == JsonFault::NotJson) return Fail("not JSON text");
    if (!read) return Fail("the record " + read.detail);
    const nlohmann::json& record = read.value;
    if (!record.is_object()) return Fail("not a JSON object");
    const auto format = record.find("format");
    if (format == record.end() || !format->is_number_integer()) return Fail("no format number");
    // Tested before the other members are read, so an image of another format is reported as
    // unsupported even if its remaining members differ from these.
    if (format->get<int64_t>() != MetadataImage::kFormat)
        return Fail(fmt::format("format {} (this player reads {})", format->dump(), MetadataImage::kFormat),
                    MetadataImageError::UnsupportedFormat);

    MetadataImage image;
    if (!ReadString(record, "library", image.library) || image.library.empty()) return Fail("no library name");
    if (!ReadString(record, "fingerprint", image.fingerprint)) return Fail("no fingerprint");
    if (!ReadString(record, "abi", image.abi)) return Fail("no ABI tag");
    const auto headers = record.find("headers");
    if (headers == record.end() || !headers->is_object()) return Fail("no header table");
    for (const auto& [path, hash] : headers->items()) {
        if (!hash.is_string()) return Fail(fmt::format("header {} without a hash", path));
        image.headers.emplace(path, hash.get<std::string>());
    }
    // This also catches an empty fingerprint, which ReadString lets through: the computed one has
    // 32 digits.
    if (ComputeAbiFingerprint(image.library, image.abi, image.headers) != image.fingerprint)
        return Fail("the fingerprint does not match the header table");
    // The error value is only a filler here; callers must look at image first.
    return {std::move(image), MetadataImageError::NotARecord, {}};
}

}  // namespace keel::engine
