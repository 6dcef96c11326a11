#pragma once
// Read access to a zip archive held in memory or in a file (libzip). Throws ZipError with a clear
// text for an archive that cannot be read.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_stat;

namespace keel::engine {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipReader {
public:
    // Payloads larger than this are refused rather than allocated.
    static constexpr uint64_t kMaxEntrySize = uint64_t{1} << 31;

    static ZipReader FromMemory(std::vector<uint8_t> bytes);
    static ZipReader FromFile(const std::filesystem::path& path);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // Entry names in archive order.
    const std::vector<std::string>& Names() const { return names_; }
    bool Has(std::string_view name) const;
    // The size an entry's header states; throws ZipError for a missing entry.
    uint64_t StatedSize(std::string_view name) const;
    // Reads an entry whole. Throws ZipError for a missing or damaged entry, one whose header
    // states more than maxSize, or one whose data is not exactly the size its header states.
    // Memory grows with the bytes actually inflated, never with what a header claims.
    std::vector<uint8_t> Read(std::string_view name, uint64_t maxSize = kMaxEntrySize) const;

    // Whether an entry name stays inside the archive's folder when extracted: relative, with
    // forward slashes, no "." or ".." segment, no empty segment.
    static bool IsSafeEntryName(std::string_view name);

private:
    // The first allocation of a read; later ones double up to the stated size.
    static constexpr uint64_t kFirstChunk = uint64_t{64} << 10;

    ZipReader(zip* archive, std::unique_ptr<std::vector<uint8_t>> bytes);
    void Close();
    struct zip_stat Stat(std::string_view name) const;

    zip* archive_ = nullptr;
    std::unique_ptr<std::vector<uint8_t>> bytes_;  // the buffer a memory archive reads from
    std::vector<std::string> names_;
};

}  // namespace keel::engine
