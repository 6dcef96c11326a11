/*
 * Packs entries into a zip archive in memory and returns its bytes. Entries are added in the given
 * order, deflated at level 9 and stamped with one fixed date, so the time of writing does not
 * enter the result. The buffer source outlives the archive, because the finished bytes are read
 * from it after the close.
 */
#include "engine/assets/ZipWriter.h"

#include <zip.h>

#include <cstdio>
#include <memory>

#include "engine/assets/ZipReader.h"

namespace keel::engine {
namespace {

// 1 January 2020, 00:00, in MS-DOS date and time fields.
constexpr zip_uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// On failure this also discards the archive, so the caller must not touch it again. The reason is
// copied first, as it belongs to the archive.
void Check(bool ok, zip_t* archive, const std::string& what) {
    if (ok) return;
    const std::string reason = zip_strerror(archive);
    zip_discard(archive);
    throw ZipError(what + ": " + reason);
}

std::vector<uint8_t> ReadAll(zip_source_t* source) {
    if (zip_source_open(source) != 0) throw ZipError("cannot read the written archive");
    std::vector<uint8_t> out;
    uint8_t chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
    zip_source_close(source);
    if (n < 0) throw ZipError("cannot read the written archive");
    return out;
}

}  // namespace

std::vector<uint8_t> WriteZip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) throw ZipError("cannot create an archive buffer");
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("cannot create an archive: " + reason);
    }
    zip_error_fini(&error);
    zip_source_keep(buffer.get());  // the archive releases its reference on close; we read it after
    for (const auto& entry : entries) {
        // The bytes are not copied here, so entries must stay unchanged until zip_close has read
        // them.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        Check(data != nullptr, archive, "cannot add " + entry.name);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // A successful add takes over the source; after a failed one it must be freed before Check
        // throws. A repeated name fails here, as overwriting is not requested.
        if (index < 0) zip_source_free(data);
        Check(index >= 0, archive, "cannot add " + entry.name);
        const auto i = static_cast<zip_uint64_t>(index);
        Check(zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) == 0, archive, "cannot stamp " + entry.name);
        Check(zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 9) == 0, archive, "cannot compress " + entry.name);
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        throw ZipError("cannot write the archive: " + reason);
    }
    return ReadAll(buffer.get());
}

}  // namespace keel::engine
