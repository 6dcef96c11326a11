#pragma once
// The content build: every top-level folder "<name>_p" of an assets folder becomes the bundle
// "<name>_p" (lower case). Inside it, "*.template.json" files become templates, "*.png" files
// textures with their sprites (cut as "<same name>.sprite.json" says, or one sprite of the whole
// image), and every other file a text asset. Asset names are the bundle name, "/", and the file's
// path inside the folder in lower case, without ".template.json" or ".png".
//
// Output, below <out>/Android: AssetBundles/<bundle> for every bundle, the bundle manifest
// AssetBundles/AssetBundles, UpdateManifest.txt and, with a signing key, UpdateManifest.txt.sig.
// Inputs are read in sorted order and archives carry fixed times, so an unchanged folder gives a
// byte-identical bundle (and the same hash) in every build. Building into the folder of an earlier
// build deletes the bundles that are no longer in the source. Refused: a negative version, an
// assets folder without bundle folders, and a deps.json with a bundle depending on itself or a
// dependency cycle.
//
// Native code: a bundle holding ELF images (the logic module) is for the CPU of their machine,
// and its manifest entry says so ("Cpu": "x86_64" or "arm64"); a player of another CPU refuses
// the release before fetching anything. One release serves several CPUs when the bundle has a
// folder per CPU: "<name>_p.<cpu>" ("scripts_p.arm64", beside "scripts_p" or "scripts_p.x86_64")
// becomes the bundle file "<name>_p.<cpu>", which calls itself "<name>_p" and is the only one of
// them a player of that CPU fetches. Refused besides: a bundle with native code for two CPUs, or
// for a CPU content is not built for; a CPU folder without native code or with another CPU's; two
// folders of a bundle for the same CPU, or one of them without native code; a dependency on a
// bundle built per CPU.
//
// The metadata images beside a logic module (the seven AOTDefine names) give the bundle's entry
// its ABI record ("Abi", ManifestAbi.h): per player library, the ABI tag and header hashes the
// module was built against, so a player refuses a release it cannot run before fetching it.
// Refused: an image that is not one, and two images of one library that differ.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BundlePatches.h"

namespace keel::content {

struct BuildOptions {
    std::filesystem::path assetsDir;
    int32_t version = 0;
    std::filesystem::path outDir;
    std::optional<std::filesystem::path> privateKey;
    // How long after the build the manifest stays valid (its "Expires" member); none: never expires.
    std::optional<std::chrono::seconds> expires;
    // A content key list (keel-content keys) the manifest carries; it must name the signing key.
    std::optional<std::filesystem::path> keyList;
    PatchOptions patches;  // patches from earlier builds of changed bundles (BundlePatches.h)
};

struct BuiltBundle {
    std::string name;
    std::string hash;
    int64_t size = 0;
    size_t assets = 0;
    std::optional<std::string> cpu;  // the CPU of the bundle's native code
    std::vector<UpdatePatch> patches = {};
};

struct BuildReport {
    std::vector<BuiltBundle> bundles;
    std::filesystem::path manifest;
    bool signedManifest = false;
    std::vector<std::string> removed;  // files of an earlier build whose bundle is gone from the source
};

// Called after each bundle: bundles done, bundles in all, the bundle's name.
using BuildProgress = std::function<void(size_t, size_t, const std::string&)>;

// Throws ContentError (ContentFiles.h) with a message naming the offending file.
BuildReport BuildContent(const BuildOptions& options, const BuildProgress& progress = {});

}  // namespace keel::content
