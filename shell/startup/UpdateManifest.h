#pragma once
// A content set: its version and one entry per bundle (name, content hash, CRC, size, and the CPU
// and ABI record of a bundle with native code), with the
// JSON text form of UpdateManifest.txt and of the "Version" preference.
//
// Reading matches members by name in any order, skips members it does not know and leaves absent
// ones at their defaults; a member of the wrong JSON type makes the whole text unreadable.
// Writing gives the compact form with members in the fixed order and entries in map order.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/Hash128.h"

namespace keel {

// A binary patch that turns the cached version Base of a bundle into the version its entry lists
// (BundlePatch.h): the patch's file name beside the bundles, its size and its content hash.
struct UpdatePatch {
    std::string Base;  // the content hash of the version the patch applies to
    std::string Name;
    int64_t Size = 0;
    std::string Hash;

    engine::Hash128 GetBase() const { return engine::Hash128::Parse(Base); }
    engine::Hash128 GetHash() const { return engine::Hash128::Parse(Hash); }
    bool operator==(const UpdatePatch&) const = default;
};

// What the logic module of a bundle was built against, for one player library (the same record
// as the module's metadata image for that library): the compiler ABI tag and, by path, the hash of
// every header the module saw.
struct UpdateAbi {
    std::string Tag;
    std::map<std::string, std::string, std::less<>> Headers;
    bool operator==(const UpdateAbi&) const = default;
};

// The ABI record of a logic module: by player library name.
using UpdateAbiRecord = std::map<std::string, UpdateAbi, std::less<>>;

struct UpdateItem {
    std::optional<std::string> Name;
    std::optional<std::string> Hash;  // 32 hexadecimal digits
    uint32_t CRC = 0;
    int64_t Size = 0;
    // The CPU whose native code the bundle carries ("x86_64", "arm64"; ContentCpu.h); none for a
    // bundle any CPU can use. Written only when set, so a manifest without native code reads and
    // writes as before, and a player that knows no such member skips it.
    std::optional<std::string> Cpu = std::nullopt;
    // Patches from earlier versions ("Patches"), written only when there are any: a player that
    // knows no such member skips it and fetches the whole bundle.
    std::vector<UpdatePatch> Patches = {};

    // The 128-bit value of Hash; any text that is not 32 hexadecimal digits gives the zero hash.
    engine::Hash128 GetHash() const { return engine::Hash128::Parse(Hash.value_or("")); }
    bool operator==(const UpdateItem&) const = default;
};

// Entries by bundle name, enumerated in insertion order (the order they were read in).
class UpdateItemMap {
public:
    using value_type = std::pair<std::string, UpdateItem>;

    // The entry under key, inserted at the end when missing.
    UpdateItem& operator[](const std::string& key);
    // Replaces the entry under key in place, or appends it.
    void insert_or_assign(const std::string& key, UpdateItem item) { (*this)[key] = std::move(item); }
    const UpdateItem* find(std::string_view key) const;
    // Throws std::out_of_range when missing.
    const UpdateItem& at(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void reserve(size_t n);
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const UpdateItemMap& o) const { return entries_ == o.entries_; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<value_type> entries_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

class UpdateManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UpdateManifest {
    int32_t Version = 0;
    std::optional<UpdateItemMap> Items;
    // The ABI records of the entries with a logic module, by entry name (the member "Abi" of the
    // entry in the text, written only when set, so a player can refuse a release it cannot run
    // before fetching any of it). Kept beside the entries, not in them: most entries have none,
    // and a manifest of many entries costs no more for them.
    std::map<std::string, UpdateAbiRecord, std::less<>> Abi;

    // Throws UpdateManifestError when the text is not a manifest.
    static UpdateManifest FromJson(std::string_view text);
    static std::optional<UpdateManifest> TryFromJson(std::string_view text) noexcept;
    std::string ToJson() const;
    bool operator==(const UpdateManifest&) const = default;
};

}  // namespace keel
