/*
 * Tests how an asset bundle is opened, searched, loaded from and unloaded. Most tests share one
 * sample archive: a writer builds it in memory, the bundle opens it, and typed lookups turn its
 * payloads into objects whose fields are compared with the numbers written in. Later tests build
 * their own archives, some of them broken on purpose. They pin down two stages of failure: a bad
 * index or entry path stops the bundle from opening, while a bad payload shows up only when that
 * asset is loaded.
 */
#include "engine/assets/AssetBundle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "AssetFixtures.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Template.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture.h"
#include "engine/core/Ref.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

using nlohmann::json;
using test::Bytes;

// A bundle with one asset of every kind: the texture has two sprites cut from it, and a main
// sprite names the texture.
std::vector<uint8_t> SampleBundle() {
    // The order of the calls below is the stored order that the listing tests compare against, so
    // moving or adding an asset changes their expected names and counts.
    AssetBundleWriter w("ui_p");
    w.Add("ui_p/readme.txt", AssetType::TextAsset, "ui_p/readme.txt", Bytes("hello"));
    w.Add("ui_p/panel", AssetType::Template, "ui_p/panel.template.json",
          Bytes(R"({"name": "Panel", "children": [{"name": "Title"}]})"));
    // The two 32 by 32 rects split the 64 by 32 texture into halves. Only "right" states a pivot,
    // so "left" shows the default of (0.5, 0.5).
    w.Add("ui_p/icons", AssetType::Texture, "ui_p/icons.png", test::PngHeader(64, 32),
          json::array({{{"name", "left"}, {"type", "Sprite"}, {"rect", {0, 0, 32, 32}}},
                       {{"name", "right"}, {"type", "Sprite"}, {"rect", {32, 0, 32, 32}}, {"pivot", {0, 1}}}}));
    // This sprite has no payload of its own and gives no rect, so it covers its whole texture: (0,
    // 0, 64, 32).
    w.AddDescriptor({{"name", "ui_p/whole"}, {"type", "Sprite"}, {"texture", "ui_p/icons"}});
    // The events are written latest first (1.5, then 0.5) so that loading has to sort them.
    w.Add("ui_p/walk", AssetType::AnimationClip, "ui_p/walk.anim.json",
          Bytes(R"({"length": 2, "frameRate": 30, "loop": true, "events": [{"time": 1.5, "function": "B"},
                   {"time": 0.5, "function": "A"}]})"));
    w.Add("ui_p/click", AssetType::AudioClip, "ui_p/click.wav", test::Wave(2, 8000, 4000));
    // These three bytes are no real font, yet the font test expects an object back, so loading a
    // font must not depend on parsing its payload.
    w.Add("ui_p/title", AssetType::Font, "ui_p/title.ttf", Bytes("ttf"));
    return w.Write();
}

// A gtest ASSERT returns without a value and so cannot be used in a function that returns a
// pointer; EXPECT records the failure and carries on.
std::shared_ptr<AssetBundle> OpenSample() {
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    EXPECT_TRUE(bundle);
    return bundle;
}

TEST(AssetBundle, ListsAssetNamesInStoredOrder) {
    const auto bundle = OpenSample();
    EXPECT_EQ(bundle->Name(), "ui_p");
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"ui_p/readme.txt", "ui_p/panel", "ui_p/icons", "ui_p/whole", "ui_p/walk",
                                        "ui_p/click", "ui_p/title"}));
    EXPECT_TRUE(bundle->Contains("UI_P/Panel"));
    EXPECT_FALSE(bundle->Contains("ui_p/left"));  // sub-assets are not main assets
}

// The expected values follow from the sample: the sound has 4000 frames at 8000 per second, which
// makes 0.5 seconds, and the texture's 64 by 32 comes from its PNG header.
TEST(AssetBundle, LoadsEveryAssetTypeFromItsPayload) {
    const auto bundle = OpenSample();
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("ui_p/readme.txt")->Text(), "hello");
    EXPECT_EQ(bundle->LoadAsset<Template>("ui_p/panel")->Root()["children"][0]["name"], "Title");
    const auto texture = bundle->LoadAsset<Texture>("ui_p/icons");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 64);
    EXPECT_EQ(texture->Height(), 32);
    const auto clip = bundle->LoadAsset<AnimationClip>("ui_p/walk");
    EXPECT_FLOAT_EQ(clip->Length(), 2);
    EXPECT_TRUE(clip->Loop());
    ASSERT_EQ(clip->Events().size(), 2u);
    EXPECT_EQ(clip->Events()[0].function, "A");  // kept in time order
    const auto audio = bundle->LoadAsset<AudioClip>("ui_p/click");
    EXPECT_EQ(audio->Channels(), 2);
    EXPECT_EQ(audio->Frequency(), 8000);
    EXPECT_DOUBLE_EQ(audio->Length(), 0.5);
    EXPECT_FALSE(bundle->LoadAsset<Font>("ui_p/title")->IsBuiltin());
}

// Comparing the two shared pointers compares addresses, so the second load must return the same
// object and not an equal copy. The first result is still held at that point. An unknown name and
// a name of another type both give null.
TEST(AssetBundle, LookupIgnoresCaseAndGivesTheSameObjectTwice) {
    const auto bundle = OpenSample();
    const auto a = bundle->LoadAsset("UI_P/README.TXT");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, bundle->LoadAsset("ui_p/readme.txt"));
    EXPECT_EQ(a->Type(), AssetType::TextAsset);
    EXPECT_FALSE(bundle->LoadAsset("ui_p/nothing"));
    EXPECT_FALSE(bundle->LoadAsset<Template>("ui_p/readme.txt"));  // wrong type, no sub-asset of it
}

// Covers both ways to define a sprite: as a sub-asset listed with its texture, and as a main asset
// that names a texture. Both must point at the one texture object that a direct load returns.
TEST(AssetBundle, SpritesAreCutFromTheirTexture) {
    const auto bundle = OpenSample();
    const auto texture = bundle->LoadAsset<Texture>("ui_p/icons");
    // Asking a texture's name for a sprite gives its first sprite.
    const auto left = bundle->LoadAsset<Sprite>("ui_p/icons");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Name(), "left");
    EXPECT_EQ(left->GetTexture(), texture);
    EXPECT_EQ(left->Pivot(), Vector2(0.5f, 0.5f));
    const auto sprites = bundle->LoadAssetWithSubAssets<Sprite>("ui_p/icons");
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[1]->GetRect(), Rect(32, 0, 32, 32));
    EXPECT_EQ(sprites[1]->Pivot(), Vector2(0, 1));
    // The count is the texture plus "left" and "right". "ui_p/whole" uses the same texture but is
    // a main asset, so it is not among the sub-assets.
    EXPECT_EQ(bundle->LoadAssetWithSubAssets("ui_p/icons").size(), 3u);  // texture first, then sprites
    EXPECT_EQ(bundle->LoadAssetWithSubAssets("ui_p/icons")[0], texture);
    const auto whole = bundle->LoadAsset<Sprite>("ui_p/whole");
    EXPECT_EQ(whole->GetRect(), Rect(0, 0, 64, 32));
    EXPECT_EQ(whole->GetTexture(), texture);
}

// A sub-asset keeps its bare name ("left"), while a main asset has the bundle's prefix
// ("ui_p/whole"). The total of 9 is the 7 main assets plus the 2 sprites cut from the icons; a
// type with no match gives an empty list.
TEST(AssetBundle, LoadAllAssetsIncludesSubAssetsInStoredOrder) {
    const auto bundle = OpenSample();
    std::vector<std::string> names;
    for (const auto& s : bundle->LoadAllAssets<Sprite>()) names.push_back(s->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"left", "right", "ui_p/whole"}));
    EXPECT_EQ(bundle->LoadAllAssets().size(), 9u);
    EXPECT_EQ(bundle->LoadAllAssets(AssetType::BundleManifest).size(), 0u);
}

TEST(AssetBundle, UnloadKeepingObjectsLeavesThemUsable) {
    const auto bundle = OpenSample();
    const auto text = bundle->LoadAsset<TextAsset>("ui_p/readme.txt");
    const auto sprite = bundle->LoadAsset<Sprite>("ui_p/icons");
    bundle->Unload(false);
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_TRUE(Exists(text));
    // The texture was never asked for by name; it was loaded along with the sprite and has to
    // survive the unload as well.
    EXPECT_TRUE(Exists(sprite->GetTexture()));
    EXPECT_EQ(text->Text(), "hello");
    EXPECT_FALSE(bundle->LoadAsset("ui_p/readme.txt"));
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
}

// The shared pointers still hold their objects after the unload, so a non-null pointer does not
// mean the asset exists. Exists and Ref report the destroyed state, and a null pointer counts as
// not existing too.
TEST(AssetBundle, UnloadDestroyingObjectsMakesThemMissing) {
    const auto bundle = OpenSample();
    const auto text = bundle->LoadAsset<TextAsset>("ui_p/readme.txt");
    const auto sprite = bundle->LoadAsset<Sprite>("ui_p/icons");
    const Ref<TextAsset> ref(text.get());
    // Checked before the unload, so that the false result afterwards can only come from the
    // unload.
    ASSERT_TRUE(ref);
    bundle->Unload(true);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(Exists(text));
    EXPECT_FALSE(Exists(sprite));
    EXPECT_FALSE(Exists(sprite->GetTexture()));
    EXPECT_FALSE(Exists(std::shared_ptr<Asset>()));
}

TEST(AssetBundle, OpensFromAFile) {
    test::TempDir dir;
    const auto bytes = SampleBundle();
    test::WriteBytes(dir / "ui_p", bytes);
    const auto bundle = AssetBundle::LoadFromFile(dir / "ui_p");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("ui_p/readme.txt")->Text(), "hello");
    test::LogCapture log;
    std::string error;
    // A path with no file is reported with the same message as a file that is not an archive.
    EXPECT_FALSE(AssetBundle::LoadFromFile(dir / "missing", &error));
    EXPECT_NE(error.find("not a zip archive"), std::string::npos) << error;
}

TEST(AssetBundle, HoldsTheBundleManifestUnderItsFixedName) {
    AssetBundleWriter w(std::string(BundleManifest::kBundleName));
    // This asset name has no "bundle/" prefix, which the malformed cases below demand of ordinary
    // assets; the manifest is exempt. "b_p" also shows that an entry may leave out its
    // dependencies.
    w.Add("assetbundlemanifest", AssetType::BundleManifest, "assetbundlemanifest.json",
          Bytes(R"({"bundles": [{"name": "a_p", "dependencies": ["b_p"]}, {"name": "b_p"}]})"));
    const auto bundle = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_TRUE(bundle);
    const auto manifest = bundle->LoadAsset<BundleManifest>(BundleManifest::kAssetName);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllDependencies("a_p"), std::vector<std::string>{"b_p"});
}

// Builds the archive directly and not through AssetBundleWriter, so a test can supply any index
// and any entry paths.
std::vector<uint8_t> RawZip(std::vector<ZipEntry> entries) { return WriteZip(entries); }
std::vector<uint8_t> IndexOnly(const json& index) { return RawZip({{"bundle.json", Bytes(index.dump())}}); }

TEST(AssetBundle, MalformedBundlesAreClearErrors) {
    const json text = {{"name", "ui_p/a"}, {"type", "TextAsset"}, {"entry", "a"}};
    // Starts with an empty array and wraps it 64 times, giving 65 nested arrays, already past the
    // limit of 64 before the index object around them is counted.
    json deep = json::array();
    for (int i = 0; i < 64; ++i) deep = json::array({deep});
    // Parentheses matter here: they make an array of 150000 zeros, where braces would make the
    // two-element array [150000, 0]. Together with the bundle's name string the index then holds
    // more than 150000 values.
    const json many(150000, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Each row gives a label, the archive and a fragment of the expected error. Some rows also fix
    // the order of checks. The oversized index is 4 MiB plus one byte of spaces, so it must be
    // refused for its size before being parsed, or the error would be about JSON. The reference
    // "a/../../x" climbs one folder above the root and is reported as escaping, although no such
    // entry is in the archive either.
    const std::vector<Case> cases = {
        {"not a zip", Bytes("PK but not really a zip archive"), "not a zip archive"},
        {"empty", {}, "not a zip archive"},
        {"no index", RawZip({{"a", Bytes("x")}}), "missing bundle.json"},
        {"bad json", RawZip({{"bundle.json", Bytes("{\"name\": ")}}), "bundle.json is not a JSON object"},
        {"no assets", IndexOnly({{"name", "ui_p"}}), "no assets array"},
        {"asset not an object", IndexOnly({{"name", "ui_p"}, {"assets", {3}}}),
         "an asset of the index is not an object"},
        {"path as name", IndexOnly({{"name", "../ui_p"}, {"assets", json::array()}}), "not a plain name"},
        {"escaping entry", RawZip({{"bundle.json", Bytes(R"({"name":"ui_p","assets":[]})")}, {"../evil", Bytes("x")}}),
         "entry ../evil escapes the bundle"},
        {"absolute entry", RawZip({{"bundle.json", Bytes(R"({"name":"ui_p","assets":[]})")}, {"/etc/x", Bytes("")}}),
         "escapes the bundle"},
        {"escaping reference",
         IndexOnly(
             {{"name", "ui_p"}, {"assets", {{{"name", "ui_p/a"}, {"type", "TextAsset"}, {"entry", "a/../../x"}}}}}),
         "escapes the bundle"},
        {"missing entry", IndexOnly({{"name", "ui_p"}, {"assets", {text}}}), "entry a of asset ui_p/a is missing"},
        {"foreign name",
         RawZip(
             {{"bundle.json", Bytes(json{{"name", "ui_p"},
                                         {"assets", {{{"name", "prefab_p/a"}, {"type", "TextAsset"}, {"entry", "a"}}}}}
                                        .dump())},
              {"a", Bytes("x")}}),
         "asset name prefab_p/a does not begin with ui_p/"},
        {"bare prefix",
         RawZip({{"bundle.json",
                  Bytes(json{{"name", "ui_p"}, {"assets", {{{"name", "ui_p/"}, {"type", "TextAsset"}, {"entry", "a"}}}}}
                            .dump())},
                 {"a", Bytes("x")}}),
         "does not begin with"},
        {"upper case name",
         RawZip({{"bundle.json", Bytes(json{{"name", "ui_p"},
                                            {"assets", {{{"name", "ui_p/A"}, {"type", "TextAsset"}, {"entry", "a"}}}}}
                                           .dump())},
                 {"a", Bytes("x")}}),
         "is not lower case"},
        {"unknown type",
         IndexOnly({{"name", "ui_p"}, {"assets", {{{"name", "ui_p/a"}, {"type", "Shader"}, {"entry", "a"}}}}}),
         "has no known type"},
        {"twice",
         RawZip({{"bundle.json", Bytes(json{{"name", "ui_p"}, {"assets", {text, text}}}.dump())}, {"a", Bytes("x")}}),
         "listed twice"},
        {"index too large", RawZip({{"bundle.json", std::vector<uint8_t>((size_t{4} << 20) + 1, ' ')}}),
         "archive entry bundle.json is too large"},
        {"index too deep", IndexOnly({{"name", "ui_p"}, {"assets", json::array()}, {"x", deep}}),
         "bundle.json is nested more than 64 levels deep"},
        {"index with too many values", IndexOnly({{"name", "ui_p"}, {"assets", json::array()}, {"x", many}}),
         "bundle.json has more than 150000 values"},
        {"sprite without texture",
         IndexOnly({{"name", "ui_p"}, {"assets", {{{"name", "ui_p/s"}, {"type", "Sprite"}}}}}), "names no texture"},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps a message logged by an earlier one from satisfying the
        // check below.
        test::LogCapture log;
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(log->Contains("Cannot open asset bundle: " + error)) << c.what;
    }
}

// Opening succeeds because the index is well formed; the payloads fail later, one by one, and
// leave the other assets loadable.
TEST(AssetBundle, AnUnreadablePayloadFailsOnlyThatAsset) {
    AssetBundleWriter w("ui_p");
    w.Add("ui_p/broken", AssetType::Texture, "broken.png", Bytes("not a png"),
          json::array({{{"name", "s"}, {"type", "Sprite"}}}));
    // The texture is 8 wide and the sprite spans x from 4 to 4 + 8 = 12, so the sprite fails while
    // its texture still loads.
    w.Add("ui_p/wide", AssetType::Texture, "wide.png", test::PngHeader(8, 8),
          json::array({{{"name", "s"}, {"type", "Sprite"}, {"rect", {4, 0, 8, 8}}}}));
    // Unlike the sample's panel, this template has no name at its root, and it does not load.
    w.Add("ui_p/tree", AssetType::Template, "tree.json", Bytes(R"({"children": []})"));
    w.Add("ui_p/ok", AssetType::TextAsset, "ok.txt", Bytes("ok"));
    const auto bundle = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_TRUE(bundle);
    test::LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("ui_p/broken"));
    EXPECT_TRUE(log->Contains("Cannot load ui_p/broken from asset bundle ui_p: texture ui_p/broken is not a PNG file"));
    EXPECT_FALSE(bundle->LoadAsset<Sprite>("ui_p/broken"));
    EXPECT_FALSE(bundle->LoadAsset<Sprite>("ui_p/wide"));
    EXPECT_TRUE(log->Contains("Cannot load s from asset bundle ui_p: sprite s rect lies outside its texture"));
    EXPECT_FALSE(bundle->LoadAsset("ui_p/tree"));
    EXPECT_EQ(bundle->LoadAllAssets().size(), 2u);  // the wide texture itself and the text
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("ui_p/ok")->Text(), "ok");
}

// Damages one byte in every three with three masks: the lowest bit, the highest bit and the whole
// byte. No mask is zero, so each copy really differs from the good archive.
TEST(AssetBundle, DamagedBytesNeverCrash) {
    const std::vector<uint8_t> good = SampleBundle();
    test::LogCapture log;
    size_t opened = 0, attempts = 0;
    for (size_t at = 0; at < good.size(); at += 3) {
        for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= flip;
            ++attempts;
            if (const auto bundle = AssetBundle::LoadFromMemory(std::move(bad))) {
                ++opened;
                // Runs the payload readers on damage that opening did not notice; the unload then
                // destroys whatever was loaded.
                bundle->LoadAllAssets();
                bundle->Unload(true);
            }
        }
        // Also tries the archive cut off at this offset, starting with no bytes at all. The result
        // is ignored and not counted as an attempt: it only has to return.
        AssetBundle::LoadFromMemory({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at)});
    }
    EXPECT_LT(opened, attempts / 2);  // most damage is caught when opening, the rest when loading
}

}  // namespace
}  // namespace keel::engine
