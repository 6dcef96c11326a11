#pragma once
// Using a patch in place of a whole bundle: when the manifest lists a patch from a version the
// cache holds (and verifies), the remote source fetches the patch, applies it to the cached base
// on a worker thread, streaming the result into the cache entry of the new version, and the
// cache keeps it only when its content hash is the listed one. The load that follows then finds
// the version in the cache and fetches nothing more.
//
// Every failure (the patch missing on the server, cut, damaged, not applying, a result of the
// wrong size or hash, a result growing past the bundle's listed size) is logged with the reason
// and leaves the whole bundle to be fetched as before: a patch is never retried and never asks
// the player anything. A patch that failed once is not tried again in this process.
//
// The patch is fetched like a bundle, into the cache under its own name and hash (capped at its
// listed size, hash-checked, and resumed from the partial an interrupted attempt left, e.g. by a
// process killed mid-transfer); it is removed once applied or refused. Patch and base are mapped
// from their cache files and the result is never held whole: memory is the decoder's window.
// Main thread only.
#include <string>

#include "engine/core/Routine.h"
#include "shell/startup/UpdateManifest.h"

namespace keel {

class BundlePatching {
public:
    // The first patch of item whose base the cache holds, unless patching that version failed
    // before; none when the whole bundle is to be fetched.
    static const UpdatePatch* Usable(const UpdateItem& item);
    // Fetches patch from folder (the bundles' address) and applies it; applied tells whether the
    // cache now holds item's version. The transfer statistics count the patch's bytes.
    static engine::Routine Apply(std::string folder, UpdateItem item, UpdatePatch patch, bool& applied);
    // Forgets the patches that failed (tests, and a process that runs a second update).
    static void Reset();
};

}  // namespace keel
