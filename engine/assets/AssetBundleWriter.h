#pragma once
// Builds the bytes of an asset bundle (see AssetBundle.h for the format). The same additions in
// the same order always give the same bytes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/ZipWriter.h"

namespace keel::engine {

class AssetBundleWriter {
public:
    explicit AssetBundleWriter(std::string bundleName) : name_(std::move(bundleName)) {}

    // Adds a main asset whose payload is stored under the entry name. subAssets is an array of
    // descriptors as the index holds them ({"name", "type", ...}), or null.
    void Add(std::string name, AssetType type, std::string entry, std::vector<uint8_t> payload,
             nlohmann::json subAssets = nullptr);
    // Adds a descriptor as it is, without a payload of its own (a Sprite cutting a texture).
    void AddDescriptor(nlohmann::json descriptor);
    // Adds a payload entry without a descriptor: an asset's payload stored apart from it.
    void AddEntry(std::string entry, std::vector<uint8_t> payload);

    const std::string& Name() const { return name_; }
    nlohmann::json Index() const;
    // Throws ZipError when the archive cannot be built, std::invalid_argument for an entry name
    // given twice.
    std::vector<uint8_t> Write() const;

private:
    std::string name_;
    nlohmann::json assets_ = nlohmann::json::array();
    std::vector<ZipEntry> entries_;
};

}  // namespace keel::engine
