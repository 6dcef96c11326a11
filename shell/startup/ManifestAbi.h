#pragma once
// The ABI record a content manifest carries for each bundle with a logic module ("Abi"): what the
// module was built against, one record per player library, as its metadata images say. The
// content build writes it from the images; the player checks it against its own libraries the way
// it checks the images before loading the module (SuperSet: same ABI tag, every header the module
// saw present with the same hash), but before fetching anything of the release, and for a cached
// set before starting from it. A bundle without a record (no module, no images, or content of an
// older build) passes: its images still decide when the module is loaded.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hotload/MetadataImage.h"
#include "shell/startup/UpdateManifest.h"

namespace keel {

// The records of the images, by library. Images of one library must agree; otherwise the text of
// the difference is returned in `conflict`.
struct AbiRecordOfImages {
    UpdateAbiRecord abi;
    std::string conflict;
};
AbiRecordOfImages AbiRecordOf(const std::vector<std::pair<std::string, engine::MetadataImage>>& images);

// Why this player cannot run the release's module: the first entry whose record names a library
// it lacks or does not match ("scripts_p: keel_shell: header engine/core/Component.h has changed");
// none when every record matches.
std::optional<std::string> AbiMismatch(const UpdateManifest& manifest);

// The whole refusal of a content set for the log and the exit line:
// "content version 3 cannot run on this player: its logic module was built against other libraries (…)".
std::string AbiRefusal(const UpdateManifest& manifest, std::string_view mismatch);

}  // namespace keel
