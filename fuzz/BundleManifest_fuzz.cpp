// The bundle manifest (bundles and their direct dependencies) read from hostile text, then
// every dependency query: cycles and self-dependencies must end, not loop or overflow the stack.
#include <cstdint>
#include <string_view>

#include "engine/assets/BundleManifest.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (keel::engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    std::shared_ptr<keel::engine::BundleManifest> manifest;
    try {
        manifest = keel::engine::BundleManifest::FromJsonText(
            "assetbundlemanifest", std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!manifest) return 0;
    for (const auto& name : manifest->GetAllAssetBundles()) {
        (void)manifest->GetDirectDependencies(name);
        (void)manifest->GetAllDependencies(name);
    }
    return 0;
}
