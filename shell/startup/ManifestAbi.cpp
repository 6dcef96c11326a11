#include "shell/startup/ManifestAbi.h"

#include <fmt/format.h>

#include "engine/hotload/MetadataLoader.h"

namespace keel {

AbiRecordOfImages AbiRecordOf(const std::vector<std::pair<std::string, engine::MetadataImage>>& images) {
    AbiRecordOfImages out;
    std::map<std::string, std::string, std::less<>> firstImage;  // library -> the image that gave its record
    for (const auto& [name, image] : images) {
        const UpdateAbi record{image.abi, image.headers};
        const auto [it, added] = out.abi.try_emplace(image.library, record);
        if (added) {
            firstImage[image.library] = name;
        } else if (it->second != record && out.conflict.empty()) {
            out.conflict = fmt::format("the metadata images {} and {} describe {} differently",
                                       firstImage[image.library], name, image.library);
        }
    }
    return out;
}

std::optional<std::string> AbiMismatch(const UpdateManifest& manifest) {
    if (!manifest.Items) return std::nullopt;
    for (const auto& [name, item] : *manifest.Items) {
        const auto abi = manifest.Abi.find(name);
        if (abi == manifest.Abi.end()) continue;
        for (const auto& [library, record] : abi->second) {
            engine::MetadataImage image;
            image.library = library;
            image.abi = record.Tag;
            image.headers = record.Headers;
            const auto check = engine::CheckLibraryRecord(image, engine::HomologousImageMode::SuperSet);
            if (check.code != engine::LoadImageErrorCode::OK) return name + ": " + check.detail;
        }
    }
    return std::nullopt;
}

std::string AbiRefusal(const UpdateManifest& manifest, std::string_view mismatch) {
    return fmt::format(
        "content version {} cannot run on this player: its logic module was built against other libraries ({})",
        manifest.Version, mismatch);
}

}  // namespace keel
