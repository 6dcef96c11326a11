// The update manifest read from hostile text. What reads must write back to text that reads as
// the same manifest, and writing that again gives the same text (a stable round trip).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/startup/UpdateManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto manifest = keel::UpdateManifest::TryFromJson(text);
    if (!manifest) return 0;
    const std::string written = manifest->ToJson();
    const auto again = keel::UpdateManifest::TryFromJson(written);
    if (!again || !(*again == *manifest) || again->ToJson() != written) std::abort();
    return 0;
}
