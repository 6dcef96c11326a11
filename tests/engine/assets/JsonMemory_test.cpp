// Peak resident memory of reading hostile JSON, read off a child process (keel-json-probe) that
// reads one input the way the player does: templates, bundle indexes, bundle manifests and
// animation clips inside bundles, sprite sheets of the resources folder, metadata images. Each
// input is either far past the limits (ten million scene objects) or the costliest that still
// fits them (as many values as allowed, shaped so each costs the most memory), and must stay
// within 64 MB of the same kind of input at its smallest.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "AssetFixtures.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/hotload/MetadataImage.h"
#include "support/Files.h"
#include "support/MemoryProbe.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr long kAllowedOverBaselineKiB = 64 * 1024;

// `count` items made by `item(i)`, comma-separated, between `open` and `close`.
std::string Joined(std::string_view open, size_t count, const std::function<std::string(size_t)>& item,
                   std::string_view close) {
    std::string text(open);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += item(i);
    }
    return text += close;
}

// `count` copies of `item`, comma-separated, between `open` and `close`.
std::string Repeated(std::string_view open, size_t count, std::string_view item, std::string_view close) {
    std::string text;
    text.reserve(open.size() + count * (item.size() + 1) + close.size());
    text += open;
    for (size_t i = 0; i < count; ++i) (text += item) += ',';
    if (count > 0) text.pop_back();
    return text += close;
}

// An object of `count` members with names too long for a string's own buffer, each an empty
// object: two counted values (the name and the object) at the greatest memory each.
std::string CostlyMembers(size_t count) {
    return Joined(
        "{", count, [](size_t i) { return "\"member-name-" + std::to_string(100000000 + i) + "\":{}"; }, "}");
}

std::vector<uint8_t> OneAssetBundle(AssetType type, const std::string& name, const std::string& payload) {
    AssetBundleWriter writer(type == AssetType::BundleManifest ? "AssetBundles" : "probe_p");
    writer.Add(name, type, "payload", Bytes(payload));
    return writer.Write();
}

// A bundle whose bundle.json is the given text, with one small entry it may name.
std::vector<uint8_t> IndexBundle(const std::string& index) {
    return WriteZip({{"bundle.json", Bytes(index)}, {"a.txt", Bytes("a")}});
}

class JsonMemory : public ::testing::Test {
protected:
    test::TempDir dir;

    fs::path Bundle(const std::string& file, const std::vector<uint8_t>& bytes) {
        test::WriteBytes(dir / file, bytes);
        return dir / file;
    }

    fs::path Sprites(const std::string& folder, const std::string& sheet) {
        fs::create_directories(dir / folder);
        test::WriteBytes(dir / folder / "a.png", test::PngHeader(64, 64));
        test::WriteText(dir / folder / "a.sprite.json", sheet);
        return dir / folder;
    }

    fs::path Metadata(const std::string& file, const AbiHeaderTable& headers) {
        MetadataImage image;
        image.library = "keel_engine";
        image.abi = "probe";
        image.headers = headers;
        image.fingerprint = ComputeAbiFingerprint(image.library, image.abi, image.headers);
        test::WriteBytes(dir / file, WriteMetadataImage(image));
        return dir / file;
    }

    fs::path HugeMetadata(const std::string& file) {
        test::WriteText(dir / file, Repeated(R"({"format":1,"headers":[)", 5'000'000, "0", "]}"));
        return dir / file;
    }
};

TEST_F(JsonMemory, OutsideJsonCostsAtMost64MegabytesWhateverItHolds) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is several times what the program touches";
#endif
    const auto templateOf = [&](const char* file, const std::string& text) {
        return Bundle(file, OneAssetBundle(AssetType::Template, "probe_p/t", text));
    };
    const auto clipOf = [&](const char* file, const std::string& text) {
        return Bundle(file, OneAssetBundle(AssetType::AnimationClip, "probe_p/clip", text));
    };
    const auto manifestOf = [&](const char* file, const std::string& text) {
        return Bundle(file, OneAssetBundle(AssetType::BundleManifest, "assetbundlemanifest", text));
    };
    const std::string_view node = R"({"name":"n"})";
    const auto bundleName = [](size_t i) { return "\"bundle_" + std::to_string(100000000 + i) + "\""; };
    const std::string textAsset = R"({"name":"probe_p/a","type":"TextAsset","entry":"a.txt")";
    AbiHeaderTable manyHeaders;
    for (size_t i = 0; i < 9990; ++i) manyHeaders.emplace("engine/long/path/Header" + std::to_string(i) + ".h", "0");

    const std::map<std::string, fs::path> baselines = {
        {"bundle", templateOf("small.bundle", R"({"name":"root"})")},
        {"sprites", Sprites("small-sprites", R"({"name":"a"})")},
        {"metadata", Metadata("small.meta", {{"engine/core/Log.h", "0"}})},
    };
    const test::MemoryProbeCase cases[] = {
        {"a template of ten million scene objects", "bundle",
         templateOf("ten-million.bundle", Repeated(R"({"name":"root","children":[)", 10'000'000, node, "]}")), 0},
        {"a template of more scene objects than allowed", "bundle",
         templateOf("many-nodes.bundle", Repeated(R"({"name":"root","children":[)", 600'000, node, "]}")), 0},
        {"a template as costly as allowed", "bundle",
         templateOf("costly-template.bundle",
                    R"({"name":"root","components":[{"type":"X","fields":)" + CostlyMembers(199'995) + "}]}"),
         1},
        {"a bundle index far too large", "bundle",
         Bundle("huge-index.bundle",
                IndexBundle(Repeated(R"({"name":"probe_p","assets":[)", 1'000'000, textAsset + "}", "]}"))),
         0},
        {"a bundle index as costly as allowed", "bundle",
         Bundle("costly-index.bundle", IndexBundle(R"({"name":"probe_p","assets":[)" + textAsset + R"(,"extra":)" +
                                                   CostlyMembers(74'990) + "}]}")),
         1},
        {"a bundle manifest far too large", "bundle",
         manifestOf("huge-manifest.bundle",
                    Joined(R"({"bundles":[{"name":"a_p","dependencies":[)", 1'000'000, bundleName, "]}]}")),
         0},
        {"a bundle manifest as costly as allowed", "bundle",
         manifestOf("costly-manifest.bundle",
                    Joined(R"({"bundles":[{"name":"a_p","dependencies":[)", 199'990, bundleName, "]}]}")),
         1},
        {"an animation clip far too large", "bundle",
         clipOf("huge-clip.bundle", Repeated(R"({"length":1,"keys":[)", 10'000'000, "0", "]}")), 0},
        {"an animation clip as costly as allowed", "bundle",
         clipOf("costly-clip.bundle", R"({"length":1,"curves":)" + CostlyMembers(199'995) + "}"), 1},
        {"a sprite sheet far too large", "sprites",
         Sprites("huge-sprites", Repeated(R"({"name":"a","extra":[)", 5'000'000, "0", "]}")), 0},
        {"a sprite sheet as costly as allowed", "sprites",
         Sprites("costly-sprites", R"({"name":"a","extra":)" + CostlyMembers(49'990) + "}"), 1},
        {"a metadata image far too large", "metadata", HugeMetadata("huge.meta"), 0},
        {"a metadata image as costly as allowed", "metadata", Metadata("costly.meta", manyHeaders), 1},
    };
    test::ExpectPeaksWithin(KEEL_JSON_PROBE_BIN, baselines, cases, kAllowedOverBaselineKiB);
}

}  // namespace
}  // namespace keel::engine
