/*
 * Opens a zip archive through libzip and reads its entries into memory. Both factories refuse
 * empty input, open the archive read-only with consistency checks, and pass the handle to the
 * private constructor, which lists the entry names. From then on the reader owns the handle, and
 * for a memory archive also the bytes behind it, which must outlive the handle. Failures in
 * opening and reading surface as ZipError.
 */
#include "engine/assets/ZipReader.h"

#include <zip.h>

#include <algorithm>
#include <utility>

namespace keel::engine {
namespace {

std::string ErrorText(zip_error_t* error) {
    // The text is copied before zip_error_fini, which may free the string libzip returned.
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

ZipReader::ZipReader(zip* archive, std::unique_ptr<std::vector<uint8_t>> bytes)
    : archive_(archive), bytes_(std::move(bytes)) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    names_.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) {
            // The destructor does not run when a constructor throws, so the handle has to be
            // released by hand.
            Close();
            throw ZipError("archive entry without a name");
        }
        names_.emplace_back(name);
    }
}

ZipReader ZipReader::FromMemory(std::vector<uint8_t> bytes) {
    // libzip reads zero bytes as an archive without entries; for a bundle that is no archive.
    if (bytes.empty()) throw ZipError("not a zip archive: no bytes");
    // The source reads from this buffer without copying or owning it, so the buffer stays with the
    // reader as long as the archive is open.
    auto held = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(held->data(), held->size(), 0, &error);
    if (source == nullptr) throw ZipError("not a zip archive: " + ErrorText(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller.
        zip_source_free(source);
        throw ZipError("not a zip archive: " + ErrorText(&error));
    }
    zip_error_fini(&error);
    return ZipReader(archive, std::move(held));
}

ZipReader ZipReader::FromFile(const std::filesystem::path& path) {
    std::error_code ec;
    // When the size cannot be read, ec is set and the test is passed over; zip_open then reports
    // the reason.
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        throw ZipError("not a zip archive (" + path.string() + "): no bytes");
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        throw ZipError("not a zip archive (" + path.string() + "): " + ErrorText(&error));
    }
    return ZipReader(archive, nullptr);
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      bytes_(std::move(other.bytes_)),
      names_(std::move(other.names_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        // The old archive goes first, because it may still refer to the buffer that is replaced
        // below.
        Close();
        archive_ = std::exchange(other.archive_, nullptr);
        bytes_ = std::move(other.bytes_);
        names_ = std::move(other.names_);
    }
    return *this;
}

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close() {
    // zip_discard frees the handle without writing anything; the null afterwards makes a second
    // Close harmless.
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
}

bool ZipReader::Has(std::string_view name) const {
    return zip_name_locate(archive_, std::string(name).c_str(), ZIP_FL_ENC_RAW) >= 0;
}

uint64_t ZipReader::StatedSize(std::string_view name) const { return Stat(name).size; }

zip_stat_t ZipReader::Stat(std::string_view name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An entry whose size libzip cannot tell is treated like a missing one, since Read depends on
    // that size.
    if (zip_stat(archive_, std::string(name).c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        throw ZipError("archive has no entry " + std::string(name));
    return stat;
}

std::vector<uint8_t> ZipReader::Read(std::string_view name, uint64_t maxSize) const {
    const std::string key(name);
    const zip_stat_t stat = Stat(key);
    if (stat.size > maxSize) throw ZipError("archive entry " + key + " is too large");
    zip_file_t* file = zip_fopen_index(archive_, stat.index, 0);
    if (file == nullptr) throw ZipError("cannot read archive entry " + key + ": " + zip_strerror(archive_));
    // The buffer grows with what inflates, so a header that overstates the size costs nothing;
    // one byte past the stated size means the header understates it. zip_fread checks the CRC.
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    zip_int64_t got = 0;
    for (;;) {
        // For a stated size of 100000 the buffer is first 65536 bytes, then min(131072, 100000) =
        // 100000. Once that is full, one more byte is requested, which must yield 0. An empty
        // entry goes straight to that last request.
        if (filled == bytes.size()) {
            if (filled == stat.size) {
                uint8_t extra = 0;
                got = zip_fread(file, &extra, 1);
                break;
            }
            const uint64_t grown = std::max<uint64_t>(uint64_t{filled} * 2, kFirstChunk);
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(grown, stat.size)));
        }
        got = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    // The text is taken before zip_fclose because it belongs to the file handle.
    const std::string failure = got < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    // A negative got is a read error, 1 means data beyond the stated size, and 0 with too few
    // bytes filled means the data ended early.
    if (got != 0 || filled != stat.size)
        throw ZipError("archive entry " + key + " is damaged" + (failure.empty() ? "" : ": " + failure));
    return bytes;
}

bool ZipReader::IsSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The bound includes name.size() so that the empty piece after a final slash is visited too:
    // "a/" yields "a" and then an empty segment ending at 2, which passes, while "a//" fails at
    // its second slash.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        // A trailing slash marks a folder entry; any other empty segment is suspicious.
        if (segment.empty() && end != name.size()) return false;
        if (segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace keel::engine
