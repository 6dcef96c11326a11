/*
 * Opens an asset bundle from a zip and builds its assets on demand. Opening reads and checks
 * bundle.json into a flat list of descriptors, and nothing else is inflated until a load asks for
 * it. Loads find a descriptor by name or type and go through At, which builds the object once and
 * keeps it in a slot of the same index. Const loads change these slots and the byte budget without
 * a lock, so calls on one bundle must not overlap. After Unload the slots are gone, so every
 * lookup checks IsLoaded first.
 */
#include "engine/assets/AssetBundle.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Template.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture.h"
#include "engine/assets/ZipReader.h"
#include "engine/core/AsciiText.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Log.h"

namespace keel::engine {
namespace {

constexpr size_t kNoParent = static_cast<size_t>(-1);
// bundle.json: its text, and the JSON values it may hold (each descriptor is kept as read, so the
// index costs about twice its tree).
constexpr JsonLimits kIndexLimits{size_t{4} << 20, JsonLimits{}.maxDepth, 150000};

// Relaxed order is enough because the limit is a lone number that publishes no other data.
std::atomic<uint64_t> uncompressedLimit{AssetBundle::kDefaultUncompressedLimit};

// Text payloads are parsed where they lie, without a copy into a string.
std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One asset or sub-asset of the index.
struct Descriptor {
    // Relations between descriptors are indices, not pointers, because the vector that holds them
    // reallocates while the index is read.
    std::string name;
    AssetType type;
    std::string entry;    // empty for a Sprite, whose data is the descriptor itself
    nlohmann::json data;  // the descriptor as stored
    size_t parent = kNoParent;
    std::vector<size_t> subAssets;
};

}  // namespace

struct AssetBundle::Impl {
    // Also the loaded flag: Unload empties it, and IsLoaded only asks whether it holds a value.
    std::optional<ZipReader> zip;
    std::string name;
    std::vector<Descriptor> descriptors;  // main assets, each followed by its sub-assets
    std::vector<size_t> mains;
    // Holds main assets only; a sub-asset is reached through its parent or by walking all
    // descriptors.
    std::map<std::string, size_t, std::less<>> byName;
    // One slot per descriptor, null until its first successful build.
    mutable std::vector<std::shared_ptr<Asset>> loaded;
    // Uncompressed bytes this bundle may still inflate (the limit when it was opened, less what
    // its entries have read so far).
    mutable uint64_t budget = uncompressedLimit.load(std::memory_order_relaxed);

    std::vector<uint8_t> ReadEntry(const std::string& entry, uint64_t maxSize = ZipReader::kMaxEntrySize) const;
    void ReadIndex();
    Descriptor ReadDescriptor(const nlohmann::json& item, bool isSubAsset) const;
    void Add(Descriptor descriptor, const nlohmann::json& subAssets);
    std::shared_ptr<Asset> At(size_t index) const;
    std::shared_ptr<Asset> Build(const Descriptor& d) const;
};

// Checks one index item and copies it into a Descriptor, throwing AssetError at the first problem.
// The zip must already be open, since entries are looked up in it.
Descriptor AssetBundle::Impl::ReadDescriptor(const nlohmann::json& item, bool isSubAsset) const {
    if (!item.is_object()) throw AssetError("an asset of the index is not an object");
    const auto nameIt = item.find("name");
    if (nameIt == item.end() || !nameIt->is_string() || nameIt->get_ref<const std::string&>().empty())
        throw AssetError("an asset of the index has no name");
    // TextAsset is only a placeholder until the type has been parsed below.
    Descriptor d{nameIt->get<std::string>(), AssetType::TextAsset, "", item, kNoParent, {}};
    const auto typeIt = item.find("type");
    const auto type =
        typeIt != item.end() && typeIt->is_string() ? ParseAssetType(typeIt->get<std::string>()) : std::nullopt;
    if (!type) throw AssetError("asset " + d.name + " has no known type");
    d.type = *type;
    if (d.type != AssetType::Sprite) {
        const auto entryIt = item.find("entry");
        if (entryIt == item.end() || !entryIt->is_string()) throw AssetError("asset " + d.name + " has no entry");
        d.entry = entryIt->get<std::string>();
        if (!ZipReader::IsSafeEntryName(d.entry)) throw AssetError("entry " + d.entry + " escapes the bundle");
        if (!zip->Has(d.entry)) throw AssetError("entry " + d.entry + " of asset " + d.name + " is missing");
    }
    // Sub-assets skip the naming rules below because they never enter byName, so their names may
    // repeat or use capitals.
    if (isSubAsset) return d;
    if (d.name != AsciiLower(d.name)) throw AssetError("asset name " + d.name + " is not lower case");
    // For a bundle named "Hero_p" the prefix is "hero_p/": "hero_p/icon" passes, while "hero_p/"
    // alone fails because something must follow the slash. Lower case matters because lookups
    // lower the requested name and then compare exactly.
    const std::string prefix = AsciiLower(name) + "/";
    const bool prefixed = d.name.size() > prefix.size() && d.name.starts_with(prefix);
    if (!prefixed && d.type != AssetType::BundleManifest)
        throw AssetError("asset name " + d.name + " does not begin with " + prefix);
    return d;
}

// Appends a main asset and then its sub-assets: a main at index 5 with two sub-assets fills 5 to
// 7, and the next main gets 8. Nesting stops at one level, as a sub-asset's own "subAssets" is not
// read.
void AssetBundle::Impl::Add(Descriptor descriptor, const nlohmann::json& subAssets) {
    const size_t index = descriptors.size();
    // The name is used here before the descriptor is moved from; later messages read it back from
    // the vector.
    if (!byName.emplace(descriptor.name, index).second) throw AssetError("asset " + descriptor.name + " listed twice");
    mains.push_back(index);
    descriptors.push_back(std::move(descriptor));
    // Null stands for a missing member as well as a stored null, and both mean no sub-assets.
    if (subAssets.is_null()) return;
    if (!subAssets.is_array()) throw AssetError("subAssets of " + descriptors[index].name + " is not an array");
    for (const auto& item : subAssets) {
        Descriptor sub = ReadDescriptor(item, true);
        sub.parent = index;
        descriptors[index].subAssets.push_back(descriptors.size());
        descriptors.push_back(std::move(sub));
    }
}

void AssetBundle::Impl::ReadIndex() {
    // Every entry name in the archive is checked, including those no asset refers to, before any
    // entry is read.
    for (const auto& entry : zip->Names())
        if (!ZipReader::IsSafeEntryName(entry)) throw AssetError("entry " + entry + " escapes the bundle");
    if (!zip->Has(kIndexEntry)) throw AssetError("missing bundle.json");
    const auto read = ReadJson(ReadEntry(std::string(kIndexEntry), kIndexLimits.maxBytes), kIndexLimits);
    // Exceeded limits are reported with the reader's own detail; text that is not JSON shares the
    // message below with JSON that is not an object.
    if (read.fault != JsonFault::None && read.fault != JsonFault::NotJson)
        throw AssetError("bundle.json " + read.detail);
    const nlohmann::json& index = read.value;
    if (!read || !index.is_object()) throw AssetError("bundle.json is not a JSON object");
    const auto nameIt = index.find("name");
    if (nameIt == index.end() || !nameIt->is_string()) throw AssetError("bundle.json has no bundle name");
    name = nameIt->get<std::string>();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        throw AssetError("bundle name " + name + " is not a plain name");
    const auto assets = index.find("assets");
    if (assets == index.end() || !assets->is_array()) throw AssetError("bundle.json has no assets array");
    for (const auto& item : *assets) {
        Descriptor descriptor = ReadDescriptor(item, false);  // first: it checks that item is an object
        Add(std::move(descriptor), item.value("subAssets", nlohmann::json()));
    }
    // Runs after all assets are listed because a sprite may come before its texture. Sub-asset
    // sprites are skipped, since their texture is their parent, which Build checks.
    for (const auto& d : descriptors) {
        if (d.type != AssetType::Sprite || d.parent != kNoParent) continue;
        const auto texture = d.data.find("texture");
        const auto it =
            texture != d.data.end() && texture->is_string() ? byName.find(texture->get<std::string>()) : byName.end();
        if (it == byName.end() || descriptors[it->second].type != AssetType::Texture)
            throw AssetError("sprite " + d.name + " names no texture of the bundle");
    }
    // Sized once the list is final, so that At can index it without a bounds check.
    loaded.resize(descriptors.size());
}

std::vector<uint8_t> AssetBundle::Impl::ReadEntry(const std::string& entry, uint64_t maxSize) const {
    // The stated size is compared first, so an entry that declares too much is refused before it
    // is inflated: with 10 MiB left, one stating 12 MiB throws and the budget stays as it was.
    if (zip->StatedSize(entry) > budget)
        throw AssetError("entry " + entry + " would take the bundle past its limit of uncompressed bytes");
    // The budget also caps the read itself, which keeps the subtraction below from wrapping. What
    // is charged is the size actually read.
    auto bytes = zip->Read(entry, std::min(maxSize, budget));
    budget -= bytes.size();
    return bytes;
}

// Creates the object for one descriptor and throws on failure; At does the caching and logging. In
// the JSON cases the temporary bytes live until the whole return expression is done, so the view
// from TextOf stays valid during parsing.
std::shared_ptr<Asset> AssetBundle::Impl::Build(const Descriptor& d) const {
    switch (d.type) {
        case AssetType::TextAsset:
            return std::make_shared<TextAsset>(d.name, ReadEntry(d.entry));
        case AssetType::Template:
            return Template::FromJsonText(d.name, TextOf(ReadEntry(d.entry, Template::kMaxTextBytes)));
        case AssetType::Texture:
            return Texture::FromPng(d.name, ReadEntry(d.entry));
        case AssetType::Sprite: {
            // A main sprite's "texture" can be looked up without checks because ReadIndex proved
            // that it names a texture in byName.
            const size_t textureIndex =
                d.parent != kNoParent ? d.parent : byName.find(d.data["texture"].get<std::string>())->second;
            // This can fail only for a sub-asset sprite whose parent is of another type. It must
            // precede the static cast, which does not check the type.
            if (descriptors[textureIndex].type != AssetType::Texture)
                throw AssetError("sprite " + d.name + " is not part of a texture");
            // Going through At lets all sprites of one texture share a single Texture object. It
            // returns null after logging its own error, so a bad texture logs one message for
            // itself and one for the sprite.
            auto texture = std::static_pointer_cast<Texture>(At(textureIndex));
            if (!texture) throw AssetError("sprite " + d.name + " has no readable texture");
            return Sprite::FromJson(d.name, std::move(texture), d.data);
        }
        case AssetType::AnimationClip:
            return AnimationClip::FromJsonText(d.name, TextOf(ReadEntry(d.entry, AnimationClip::kMaxTextBytes)));
        case AssetType::AudioClip:
            return std::make_shared<AudioClip>(d.name, ReadEntry(d.entry));
        case AssetType::Font:
            return std::make_shared<Font>(d.name, ReadEntry(d.entry));
        case AssetType::BundleManifest:
            return BundleManifest::FromJsonText(d.name, TextOf(ReadEntry(d.entry, BundleManifest::kMaxTextBytes)));
    }
    throw AssetError("asset " + d.name + " has an unknown type");
}

// Returns the cached object or builds it, and gives null on failure. Failures are not cached: the
// next request tries again, logs again, and spends budget again if the entry was read before the
// build failed.
std::shared_ptr<Asset> AssetBundle::Impl::At(size_t index) const {
    if (loaded[index]) return loaded[index];
    try {
        loaded[index] = Build(descriptors[index]);
    } catch (const std::exception& e) {  // AssetError, ZipError, allocation failure
        Log::Error("Cannot load " + descriptors[index].name + " from asset bundle " + name + ": " + e.what());
    }
    return loaded[index];
}

AssetBundle::AssetBundle(Token, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
AssetBundle::~AssetBundle() = default;

// Shared last step of both loaders, which must have set the zip. A failure is logged and returned
// as null, and error is written only then.
std::shared_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<Impl> impl, std::string* error) {
    try {
        impl->ReadIndex();
        return std::make_shared<AssetBundle>(Token{}, std::move(impl));
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        Log::Error("Cannot open asset bundle: " + reason);
        if (error != nullptr) *error = reason;
        return nullptr;
    }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->zip.emplace(ZipReader::FromMemory(std::move(bytes)));
    } catch (const ZipError& e) {
        Log::Error(std::string("Cannot open asset bundle: ") + e.what());
        if (error != nullptr) *error = e.what();
        return nullptr;
    }
    return Open(std::move(impl), error);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    try {
        impl->zip.emplace(ZipReader::FromFile(path));
    } catch (const ZipError& e) {
        Log::Error(std::string("Cannot open asset bundle: ") + e.what());
        if (error != nullptr) *error = e.what();
        return nullptr;
    }
    return Open(std::move(impl), error);
}

// Affects bundles opened later; an open one keeps the budget it copied when its Impl was created.
void AssetBundle::SetUncompressedLimit(uint64_t bytes) { uncompressedLimit.store(bytes, std::memory_order_relaxed); }
uint64_t AssetBundle::UncompressedLimit() { return uncompressedLimit.load(std::memory_order_relaxed); }

const std::string& AssetBundle::Name() const { return impl_->name; }
bool AssetBundle::IsLoaded() const { return impl_->zip.has_value(); }

bool AssetBundle::Contains(std::string_view name) const {
    return IsLoaded() && impl_->byName.contains(AsciiLower(name));
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!IsLoaded()) return names;
    names.reserve(impl_->mains.size());
    for (size_t i : impl_->mains) names.push_back(impl_->descriptors[i].name);
    return names;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name) const { return Load(name, std::nullopt); }
std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name, AssetType type) const { return Load(name, type); }

// Without a type the main asset is returned. With one, the main asset wins if it matches,
// otherwise the first sub-asset of that type in index order: asking for a Sprite under a texture's
// name gives the texture's first sprite.
std::shared_ptr<Asset> AssetBundle::Load(std::string_view name, std::optional<AssetType> type) const {
    if (!IsLoaded()) return nullptr;
    const auto it = impl_->byName.find(AsciiLower(name));
    if (it == impl_->byName.end()) return nullptr;
    const Descriptor& main = impl_->descriptors[it->second];
    if (!type || main.type == *type) return impl_->At(it->second);
    for (size_t sub : main.subAssets)
        if (impl_->descriptors[sub].type == *type) return impl_->At(sub);
    return nullptr;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAll(std::optional<AssetType> type) const {
    std::vector<std::shared_ptr<Asset>> out;
    if (!IsLoaded()) return out;
    // Goes through main and sub-assets in index order, building those not yet loaded. Assets that
    // fail are left out, so the result can be shorter than the index.
    for (size_t i = 0; i < impl_->descriptors.size(); ++i) {
        if (type && impl_->descriptors[i].type != *type) continue;
        if (auto asset = impl_->At(i)) out.push_back(std::move(asset));
    }
    return out;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadWithSubAssets(std::string_view name,
                                                                   std::optional<AssetType> type) const {
    std::vector<std::shared_ptr<Asset>> out;
    if (!IsLoaded()) return out;
    const auto it = impl_->byName.find(AsciiLower(name));
    if (it == impl_->byName.end()) return out;
    // The main asset comes first, then its sub-assets in index order; the type filter applies to
    // both.
    std::vector<size_t> indices{it->second};
    const auto& subs = impl_->descriptors[it->second].subAssets;
    indices.insert(indices.end(), subs.begin(), subs.end());
    for (size_t i : indices) {
        if (type && impl_->descriptors[i].type != *type) continue;
        if (auto asset = impl_->At(i)) out.push_back(std::move(asset));
    }
    return out;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // Objects must be destroyed before the slots are cleared, as the slots are the bundle's only
    // record of them. After Unload(false), a later Unload(true) therefore no longer reaches
    // objects that callers kept.
    if (unloadAllLoadedObjects)
        for (const auto& asset : impl_->loaded)
            if (asset) asset->Destroy();
    impl_->loaded.clear();
    impl_->zip.reset();
}

}  // namespace keel::engine
