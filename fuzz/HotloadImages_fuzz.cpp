// The scripts bundle's images from a hostile source: the metadata images (read and checked in
// both modes) and the logic module's image check that runs before anything is handed to the
// loader.
#include <cstdint>
#include <span>

#include "engine/hotload/MetadataImage.h"
#include "engine/hotload/MetadataLoader.h"
#include "engine/hotload/Module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image(data, size);
    (void)keel::engine::ParseMetadataImage(image);
    (void)keel::engine::CheckMetadataImage(image, keel::engine::HomologousImageMode::SuperSet);
    (void)keel::engine::CheckMetadataImage(image, keel::engine::HomologousImageMode::Consistent);
    try {
        keel::engine::CheckModuleImage(image, "fuzz");
    } catch (const keel::engine::ModuleLoadError&) {
    }
    return 0;
}
