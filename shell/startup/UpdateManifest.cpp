/*
 * Reads an update manifest from JSON and writes it back in one fixed compact form. FromJson drives
 * Reader, which gets the parser's events one at a time and fills the manifest through two pieces
 * of state: the container that is open and the member whose value comes next. Unknown members are
 * skipped, while a known member of the wrong type or a count over its limit ends the parse with an
 * error. ToJson's text also serves as a release's identity in the trial record, so its form
 * matters beyond being valid JSON.
 */
#include "shell/startup/UpdateManifest.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace keel {

// index_ maps a key to its position in entries_, which stays right when entries_ grows. A new key
// is appended with an empty item; a known key returns the item it already has, in its old place.
UpdateItem& UpdateItemMap::operator[](const std::string& key) {
    const auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) entries_.emplace_back(key, UpdateItem{});
    return entries_[it->second].second;
}

const UpdateItem* UpdateItemMap::find(std::string_view key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

const UpdateItem& UpdateItemMap::at(std::string_view key) const {
    const UpdateItem* item = find(key);
    if (item == nullptr) throw std::out_of_range("no manifest entry " + std::string(key));
    return *item;
}

void UpdateItemMap::reserve(size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
}

namespace {

using Json = nlohmann::json;

// What one manifest may hold, checked while it is read: its text (the download's own cap, for a
// manifest from any source), its entries (each costs memory however short its text), and the
// nesting of a value that is skipped.
constexpr size_t kMaxManifestBytes = size_t{16} << 20;
// Tested when an entry's object closes, so a manifest with exactly 50000 items is still accepted.
constexpr size_t kMaxManifestItems = 50000;
// Counts only the levels inside a skipped value, not the manifest's own nesting.
constexpr int kMaxSkippedDepth = 64;
constexpr size_t kMaxPatchesPerItem = 64;
constexpr size_t kMaxAbiLibraries = 16;
constexpr size_t kMaxAbiHeaders = 4096;

// Builds the manifest straight from the parser's events: no document tree, and entries land in
// the map in text order. Every handler returns false to stop at the first wrong type.
class Reader {
public:
    explicit Reader(UpdateManifest& out) : out_(out) {}
    // Empty until a handler or the parser reports a failure; FromJson then supplies a general text
    // instead.
    const std::string& Error() const { return error_; }

    // Every scalar event ends in Value, which gets its kind and the one payload that goes with it.
    // The parser reports an integer without a minus sign as unsigned and a negative one as signed,
    // so both forms have to be handled.
    bool null() { return Value(Kind::Null, 0, 0, nullptr); }
    bool boolean(bool) { return Value(Kind::Other, 0, 0, nullptr); }
    bool number_integer(int64_t v) { return Value(Kind::Signed, v, 0, nullptr); }
    bool number_unsigned(uint64_t v) { return Value(Kind::Unsigned, 0, v, nullptr); }
    bool number_float(double, const std::string&) { return Value(Kind::Other, 0, 0, nullptr); }
    bool string(std::string& v) { return Value(Kind::String, 0, 0, &v); }
    bool binary(Json::binary_t&) { return Value(Kind::Other, 0, 0, nullptr); }

    bool start_object(size_t) {
        // Slot::Skip marks an unknown member, whose whole value is passed over. Two places hold
        // that slot without being unknown: the root object, before which no key was read, and the
        // elements of "Patches", which have no keys.
        if (skip_ > 0 || (slot_ == Slot::Skip && where_ != Where::Start && where_ != Where::Patches)) return Skip();
        // Handled ahead of the switch, because an object inside an item is legal for "Abi" alone;
        // for any other known member the switch's default refuses it.
        if (slot_ == Slot::Abi && where_ == Where::Item) {
            slot_ = Slot::Skip;
            where_ = Where::Abi;
            return true;
        }
        switch (where_) {
            case Where::Start:
                where_ = Where::Root;
                return true;
            case Where::Root:
                if (slot_ != Slot::Items) return Fail();
                // Creates the map even for an empty object, so "Items":{} stays distinct from
                // "Items":null, which leaves no map at all.
                out_.Items.emplace();
                where_ = Where::Items;
                return true;
            case Where::Items:
                // The item is gathered here and stored only when its object closes. The reset is
                // needed because end_object moves the previous one out, and because members the
                // new entry lacks must not carry over.
                item_ = UpdateItem{};
                out_.Abi.erase(key_);  // an entry given twice keeps its last record only
                where_ = Where::Item;
                return true;
            case Where::Abi: {
                auto& record = out_.Abi[key_];
                // The limit applies to new names only: with 16 libraries recorded, a repeat of one
                // of them is still read, and a 17th name ends the parse.
                if (record.size() >= kMaxAbiLibraries && !record.contains(abiLibrary_))
                    return Fail("a manifest item's ABI record names more than " + std::to_string(kMaxAbiLibraries) +
                                " libraries");
                // Points at the record that the "Tag" and "Headers" events that follow will fill.
                // It is emptied first, so a library given twice keeps only its last record.
                abi_ = &record[abiLibrary_];
            }
                *abi_ = UpdateAbi{};
                where_ = Where::AbiLibrary;
                return true;
            case Where::AbiLibrary:
                if (slot_ != Slot::AbiHeaders) return Fail();
                where_ = Where::AbiHeaders;
                return true;
            case Where::Patches:
                if (item_.Patches.size() >= kMaxPatchesPerItem)
                    return Fail("a manifest item lists more than " + std::to_string(kMaxPatchesPerItem) + " patches");
                // Appended empty at once; Value then fills the last element of the list as the
                // patch's members arrive.
                item_.Patches.emplace_back();
                where_ = Where::Patch;
                return true;
            default:
                return Fail();
        }
    }
    bool end_object() {
        // While a value is being skipped, a closing bracket only lowers the depth. At zero the
        // reader is back in the container that held the unknown member.
        if (skip_ > 0) return --skip_, true;
        if (where_ == Where::Item) {
            // A repeated key replaces its entry and adds none, so it passes even when the map is
            // full.
            if (out_.Items->size() >= kMaxManifestItems && out_.Items->find(key_) == nullptr)
                return Fail("the manifest has more than " + std::to_string(kMaxManifestItems) + " items");
            out_.Items->insert_or_assign(key_, std::move(item_));
            where_ = Where::Items;
        } else if (where_ == Where::Patch) {
            where_ = Where::Patches;
        } else if (where_ == Where::Abi || where_ == Where::AbiLibrary || where_ == Where::AbiHeaders) {
            // Steps out by one level: from the headers to their library, from the library to the
            // "Abi" object, and from there to the item.
            where_ = where_ == Where::Abi ? Where::Item : where_ == Where::AbiLibrary ? Where::Abi : Where::AbiLibrary;
        } else {
            where_ = where_ == Where::Items ? Where::Root : Where::Done;
        }
        slot_ = Slot::Skip;
        return true;
    }
    bool start_array(size_t) {
        // Has to come before the skip test: slot_ is Skip between patches, so a nested array would
        // otherwise be passed over as an unknown member.
        if (skip_ == 0 && where_ == Where::Patches) return Fail();  // a patch must be an object
        if (skip_ > 0 || (slot_ == Slot::Skip && where_ != Where::Start)) return Skip();
        // "Patches" is the one array the reader enters. An array as the root also fails here, and
        // since where_ is still Start it gets the message that the manifest is not a JSON object.
        if (where_ != Where::Item || slot_ != Slot::Patches) return Fail();
        slot_ = Slot::Skip;
        where_ = Where::Patches;
        return true;
    }
    bool end_array() {
        if (skip_ > 0) return --skip_, true;
        // No other array can end here, as start_array has either skipped it or failed.
        where_ = Where::Item;  // the end of "Patches"
        return true;
    }

    bool key(std::string& k) {
        // Keys inside a skipped value must not change slot_, or their values would be taken for
        // members of the manifest.
        if (skip_ > 0) return true;
        switch (where_) {
            case Where::Root:
                // Root members other than these two, such as "Expires", fall to Skip and leave no
                // trace in the manifest.
                slot_ = k == "Version" ? Slot::Version : k == "Items" ? Slot::Items : Slot::Skip;
                break;
            case Where::Items:
                // Kept until the item closes, since it names both the entry in Items and the
                // item's record in Abi. The parser hands over its own string, which may be moved
                // from.
                key_ = std::move(k);
                slot_ = Slot::Item;
                break;
            case Where::Abi:
                abiLibrary_ = std::move(k);
                slot_ = Slot::AbiLibrary;
                break;
            case Where::AbiLibrary:
                slot_ = k == "Tag" ? Slot::AbiTag : k == "Headers" ? Slot::AbiHeaders : Slot::Skip;
                break;
            case Where::AbiHeaders:
                abiHeader_ = std::move(k);
                slot_ = Slot::AbiHeader;
                break;
            case Where::Patch:
                slot_ = k == "Base"   ? Slot::PatchBase
                        : k == "Name" ? Slot::PatchName
                        : k == "Size" ? Slot::PatchSize
                        : k == "Hash" ? Slot::PatchHash
                                      : Slot::Skip;
                break;
            default:
                // Reached only for the members of an item, the one remaining container with keys.
                slot_ = k == "Name"      ? Slot::Name
                        : k == "Hash"    ? Slot::Hash
                        : k == "CRC"     ? Slot::CRC
                        : k == "Size"    ? Slot::Size
                        : k == "Cpu"     ? Slot::Cpu
                        : k == "Patches" ? Slot::Patches
                        : k == "Abi"     ? Slot::Abi
                                         : Slot::Skip;
        }
        return true;
    }

    // Called for text that is not valid JSON. When a handler returns false instead, the parser
    // just stops, and the error stays the one that Fail stored.
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

private:
    // The container that is currently open. Each opening or closing event moves it one level,
    // except inside a skipped value, where it stands still and skip_ counts.
    enum class Where { Start, Root, Items, Item, Patches, Patch, Abi, AbiLibrary, AbiHeaders, Done };
    // The member whose value is expected next, set by key and used up by Value.
    enum class Slot {
        Skip,
        Version,
        Items,
        Item,
        Name,
        Hash,
        CRC,
        Size,
        Cpu,
        Patches,
        PatchBase,
        PatchName,
        PatchSize,
        PatchHash,
        Abi,
        AbiLibrary,
        AbiTag,
        AbiHeaders,
        AbiHeader
    };
    enum class Kind { Null, Signed, Unsigned, String, Other };

    bool Fail() {
        error_ = where_ == Where::Start ? "the manifest is not a JSON object" : "a manifest member has the wrong type";
        return false;
    }
    bool Fail(std::string error) {
        error_ = std::move(error);
        return false;
    }
    bool Skip() {
        // The outermost skipped bracket brings skip_ to 1, so 64 levels pass and a 65th ends the
        // parse.
        if (skip_ >= kMaxSkippedDepth)
            return Fail("a manifest member is nested more than " + std::to_string(kMaxSkippedDepth) + " levels deep");
        return ++skip_, true;
    }

    // Gives the number if it fits the range, none for another kind or a value outside it. The
    // unsigned branch leaves min out, which holds as long as callers pass a min of zero or less. A
    // Version of 3000000000 arrives unsigned, exceeds 2147483647 and gives none; a Size of -1
    // arrives signed and falls below 0.
    static std::optional<int64_t> Integer(Kind kind, int64_t s, uint64_t u, int64_t min, int64_t max) {
        if (kind == Kind::Signed && s >= min && s <= max) return s;
        if (kind == Kind::Unsigned && u <= static_cast<uint64_t>(max)) return static_cast<int64_t>(u);
        return std::nullopt;
    }

    bool Value(Kind kind, int64_t s, uint64_t u, std::string* text) {
        if (skip_ > 0) return true;
        // These places take no plain value, not even null: the root, an item, a patch and a
        // library's ABI record must each be an object.
        if (where_ == Where::Start || where_ == Where::Items || where_ == Where::Patches || where_ == Where::Abi)
            return Fail();
        // Taking the slot also clears it, so one key accepts one value.
        const Slot slot = std::exchange(slot_, Slot::Skip);
        switch (slot) {
            case Slot::Skip:
                return true;
            case Slot::Items:
                // The object form never gets here, because start_object takes it; null is the only
                // scalar that is allowed.
                if (kind != Kind::Null) return Fail();
                out_.Items.reset();
                return true;
            case Slot::Name:
            case Slot::Hash:
            case Slot::Cpu: {
                if (kind != Kind::Null && kind != Kind::String) return Fail();
                auto& field = slot == Slot::Name ? item_.Name : slot == Slot::Hash ? item_.Hash : item_.Cpu;
                // A null value and a missing member both end as none, so ToJson writes the two
                // alike.
                field = text ? std::optional(std::move(*text)) : std::nullopt;
                return true;
            }
            case Slot::Version: {
                const auto v =
                    Integer(kind, s, u, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
                if (!v) return Fail();
                out_.Version = static_cast<int32_t>(*v);
                return true;
            }
            case Slot::CRC: {
                const auto v = Integer(kind, s, u, 0, std::numeric_limits<uint32_t>::max());
                if (!v) return Fail();
                item_.CRC = static_cast<uint32_t>(*v);
                return true;
            }
            case Slot::Size: {  // a file has no negative size
                const auto v = Integer(kind, s, u, 0, std::numeric_limits<int64_t>::max());
                if (!v) return Fail();
                item_.Size = *v;
                return true;
            }
            case Slot::Patches:
                if (kind != Kind::Null) return Fail();  // null: no patches
                return true;
            case Slot::PatchBase:
            case Slot::PatchName:
            case Slot::PatchHash: {
                // Unlike an item's name or hash, a patch's texts may not be null. The patch they
                // belong to is the last in the list, appended when its object opened.
                if (kind != Kind::String) return Fail();
                UpdatePatch& patch = item_.Patches.back();
                (slot == Slot::PatchBase   ? patch.Base
                 : slot == Slot::PatchName ? patch.Name
                                           : patch.Hash) = std::move(*text);
                return true;
            }
            case Slot::PatchSize: {
                const auto v = Integer(kind, s, u, 0, std::numeric_limits<int64_t>::max());
                if (!v) return Fail();
                item_.Patches.back().Size = *v;
                return true;
            }
            case Slot::Abi:
            case Slot::AbiHeaders:
                return kind == Kind::Null ? true : Fail();  // null: no record, no headers
            case Slot::AbiTag:
                if (kind != Kind::String) return Fail();
                // abi_ is set by then, because this slot is only given out inside a library's
                // object.
                abi_->Tag = std::move(*text);
                return true;
            case Slot::AbiHeader:
                if (kind != Kind::String) return Fail();
                // As with libraries, a header already listed may be given again at the limit, and
                // its last value wins.
                if (abi_->Headers.size() >= kMaxAbiHeaders && !abi_->Headers.contains(abiHeader_))
                    return Fail("a manifest item's ABI record lists more than " + std::to_string(kMaxAbiHeaders) +
                                " headers for a library");
                abi_->Headers.insert_or_assign(abiHeader_, std::move(*text));
                return true;
            case Slot::AbiLibrary:
            case Slot::Item:
                return Fail();  // an entry, and a library's ABI record, must be an object
        }
        return Fail();
    }

    UpdateManifest& out_;
    Where where_ = Where::Start;
    Slot slot_ = Slot::Skip;
    int skip_ = 0;  // depth inside a skipped member's value
    std::string key_;
    std::string abiLibrary_;
    std::string abiHeader_;
    UpdateAbi* abi_ = nullptr;  // the library's record being read, inside out_.Abi
    UpdateItem item_;
    std::string error_;
};

// Writes a JSON string literal, or null when there is no value.
void AppendString(std::string& out, const std::optional<std::string>& value) {
    if (!value) {
        out += "null";
        return;
    }
    out += '"';
    for (const char c : *value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

UpdateManifest UpdateManifest::FromJson(std::string_view text) {
    // Checked before any parsing, so an oversized text costs no more than this comparison. A text
    // of exactly the limit is accepted.
    if (text.size() > kMaxManifestBytes)
        throw UpdateManifestError("unreadable update manifest: it is larger than " + std::to_string(kMaxManifestBytes) +
                                  " bytes");
    UpdateManifest manifest;
    Reader reader(manifest);
    // False for broken JSON as well as for a handler that stopped; reader.Error() tells the two
    // apart. No member is required, so the text {} is accepted too.
    if (!Json::sax_parse(text, &reader)) {
        throw UpdateManifestError("unreadable update manifest: " +
                                  (reader.Error().empty() ? std::string("not a manifest") : reader.Error()));
    }
    return manifest;
}

std::optional<UpdateManifest> UpdateManifest::TryFromJson(std::string_view text) noexcept {
    // Running out of memory ends as none as well, since that exception also derives from
    // std::exception. ReleaseTrial relies on this when it reads manifest texts back from its
    // record.
    try {
        return FromJson(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The order of the members, the lack of spaces and the choice of which members to leave out are
// all part of the result. ReleaseTrial::BadOf compares this text with texts stored by earlier
// runs, so a change to the form would stop a recorded bad release from being recognised.
std::string UpdateManifest::ToJson() const {
    std::string out;
    // An estimate to save reallocations: 1000 items reserve 120032 bytes. Patches and ABI records
    // are not counted, and the string grows if they need more.
    out.reserve(32 + (Items ? Items->size() * 120 : 0));
    out += "{\"Version\":";
    out += std::to_string(Version);
    out += ",\"Items\":";
    if (!Items) {
        // Keeps a manifest without a map apart from one whose map is empty, so both read back as
        // they were.
        out += "null}";
        return out;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, item] : *Items) {
        // True only for the first entry, which is the one without a comma before it.
        if (!std::exchange(first, false)) out += ',';
        AppendString(out, key);
        out += ":{\"Name\":";
        AppendString(out, item.Name);
        out += ",\"Hash\":";
        AppendString(out, item.Hash);
        out += ",\"CRC\":";
        out += std::to_string(item.CRC);
        out += ",\"Size\":";
        out += std::to_string(item.Size);
        // "Cpu", "Patches" and "Abi" are left out when they hold nothing, while a missing name or
        // hash is written as null. An item that spells out "Cpu":null or an empty patch list
        // therefore gives the same text as one without those members.
        if (item.Cpu) {
            out += ",\"Cpu\":";
            AppendString(out, item.Cpu);
        }
        if (!item.Patches.empty()) {
            out += ",\"Patches\":[";
            for (size_t i = 0; i < item.Patches.size(); ++i) {
                const UpdatePatch& patch = item.Patches[i];
                out += i == 0 ? "{\"Base\":" : ",{\"Base\":";
                AppendString(out, patch.Base);
                out += ",\"Name\":";
                AppendString(out, patch.Name);
                out += ",\"Size\":";
                out += std::to_string(patch.Size);
                out += ",\"Hash\":";
                AppendString(out, patch.Hash);
                out += '}';
            }
            out += ']';
        }
        // ABI records live in the manifest beside the items, under the same key, so they are
        // looked up per entry. An Abi record whose item is not in Items is not written.
        if (const auto abi = Abi.find(key); abi != Abi.end() && !abi->second.empty()) {
            out += ",\"Abi\":{";
            for (auto library = abi->second.begin(); library != abi->second.end(); ++library) {
                if (library != abi->second.begin()) out += ',';
                AppendString(out, library->first);
                out += ":{\"Tag\":";
                AppendString(out, library->second.Tag);
                out += ",\"Headers\":{";
                for (auto header = library->second.Headers.begin(); header != library->second.Headers.end(); ++header) {
                    if (header != library->second.Headers.begin()) out += ',';
                    AppendString(out, header->first);
                    out += ':';
                    AppendString(out, header->second);
                }
                // Closes the headers and then the library's record.
                out += "}}";
            }
            out += '}';
        }
        out += '}';
    }
    // Closes "Items" and then the root object.
    out += "}}";
    return out;
}

}  // namespace keel
