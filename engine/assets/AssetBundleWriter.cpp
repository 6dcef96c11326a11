/*
 * Keeps descriptors and payload entries in two separate lists in the order they were added, and
 * Write joins them into one archive with the index first; matching a descriptor's entry to a
 * payload is left to the caller.
 */
#include "engine/assets/AssetBundleWriter.h"

#include <set>
#include <stdexcept>

#include "engine/assets/AssetBundle.h"

namespace keel::engine {

void AssetBundleWriter::Add(std::string name, AssetType type, std::string entry, std::vector<uint8_t> payload,
                            nlohmann::json subAssets) {
    // The entry name is copied into the descriptor because the AddEntry call below moves it away.
    nlohmann::json descriptor{{"name", std::move(name)}, {"type", AssetTypeName(type)}, {"entry", entry}};
    if (!subAssets.is_null()) descriptor["subAssets"] = std::move(subAssets);
    assets_.push_back(std::move(descriptor));
    AddEntry(std::move(entry), std::move(payload));
}

void AssetBundleWriter::AddDescriptor(nlohmann::json descriptor) { assets_.push_back(std::move(descriptor)); }

void AssetBundleWriter::AddEntry(std::string entry, std::vector<uint8_t> payload) {
    entries_.push_back({std::move(entry), std::move(payload)});
}

nlohmann::json AssetBundleWriter::Index() const { return {{"name", name_}, {"assets", assets_}}; }

std::vector<uint8_t> AssetBundleWriter::Write() const {
    const std::string index = Index().dump(2);
    std::vector<ZipEntry> entries;
    entries.reserve(entries_.size() + 1);
    entries.push_back({std::string(AssetBundle::kIndexEntry), {index.begin(), index.end()}});
    // Starting with the index's own name makes a payload called "bundle.json" throw as a duplicate
    // too. The views point into entries_, which stays unchanged during the call.
    std::set<std::string_view> seen{AssetBundle::kIndexEntry};
    for (const auto& e : entries_) {
        if (!seen.insert(e.name).second) throw std::invalid_argument("bundle entry " + e.name + " given twice");
        entries.push_back(e);
    }
    return WriteZip(entries);
}

}  // namespace keel::engine
