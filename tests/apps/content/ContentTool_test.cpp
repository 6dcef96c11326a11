// keel-content as a real process on temporary folders: build, verify, tampering, errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "../../engine/assets/AssetFixtures.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Template.h"
#include "engine/assets/TextAsset.h"
#include "shell/startup/UpdateManifest.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// A tool run as the tests see it. Error texts are searched for in the same output as the success
// line, so both must end up in it.
struct Outcome {
    int exitCode;
    std::string output;
};

Outcome RunTool(const std::vector<std::string>& args) {
    const test::CommandResult result = test::RunProgram(KEEL_CONTENT_BIN, args);
    return {result.exitCode, result.output};
}

void Write(const fs::path& path, const std::string& text) { test::WriteText(path, text); }
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) { test::WriteBytes(path, bytes); }
std::string Read(const fs::path& path) { return test::ReadText(path); }

// Each test gets its own temporary folder holding a small asset tree and a fresh key pair, so a
// test may edit or delete sources freely. Folders ending in _p become bundles under their
// lower-cased name: Prefab_p is built as prefab_p, which is also the spelling deps.json uses. The
// notes folder must not show up in the output.
class ContentTool : public ::testing::Test {
protected:
    void SetUp() override {
        Write(assets / "Prefab_p" / "Canvas.template.json", R"({"name": "Canvas", "children": [{"name": "Root"}]})");
        // The sheet is 16 by 8, so the two 8 by 8 rects in the sprite file next to it, starting at
        // x 0 and x 8, fill it exactly.
        Write(assets / "ui_p" / "Icons" / "Star.png", test::PngHeader(16, 8));
        Write(assets / "ui_p" / "Icons" / "Star.sprite.json",
              R"({"sprites": [{"name": "left", "rect": [0, 0, 8, 8]}, {"name": "right", "rect": [8, 0, 8, 8]}]})");
        // No sprite file goes with this image, so it has to become one sprite covering the full 4
        // by 4 picture.
        Write(assets / "ui_p" / "bg.png", test::PngHeader(4, 4));
        Write(assets / "ui_p" / "panel.png", test::PngHeader(6, 6));
        Write(assets / "ui_p" / "panel.sprite.json", R"({"border": [1, 2, 3, 2]})");
        Write(assets / "ui_p" / ".hidden", "left out");
        // The literal is split after \x7f because a hex escape takes every hex digit that follows:
        // joined up, the E of ELF would be read as part of the number.
        Write(assets / "scripts_p" / "Logic.so",
              "\x7f"
              "ELF module");
        Write(assets / "scripts_p" / "meta" / "mscorlib.dll", "metadata");
        Write(assets / "notes" / "readme.txt", "not a bundle folder");
        Write(assets / "deps.json", R"({"prefab_p": ["ui_p", "scripts_p"], "scripts_p": ["ui_p"]})");
        // The --out value is a prefix: keygen appends .key and .pub to it, which gives the paths
        // held in key and pub. A failure here is fatal, so the test body does not run without
        // keys.
        ASSERT_EQ(RunTool({"keygen", "--out", (dir / "keys" / "content").string()}).exitCode, 0);
    }

    // The default version 5 is relied on elsewhere: the manifest check expects it and the
    // tampering test searches for it as text.
    Outcome Build(const fs::path& out, int version = 5, bool sign = true) {
        std::vector<std::string> args{"build", assets.string(), "--version", std::to_string(version),
                                      "--out", out.string()};
        // Without --key the build still succeeds but writes no signature.
        if (sign) args.insert(args.end(), {"--key", key.string()});
        return RunTool(args);
    }
    Outcome Verify(const fs::path& out, const fs::path& publicKey) {
        return RunTool({"verify", out.string(), "--pub", publicKey.string()});
    }

    // This must stay the first member: the paths below are initialised from it in declaration
    // order.
    test::TempDir dir;
    fs::path assets = dir / "assets";
    fs::path key = dir / "keys" / "content.key";
    fs::path pub = dir / "keys" / "content.pub";
};

TEST_F(ContentTool, BuildsBundlesTheManifestsAndASignatureThatVerify) {
    const fs::path out = dir / "out";
    const Outcome built = Build(out);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // The mask drops the bits outside the permission triplets, leaving exactly mode 0600: nobody
    // but the owner may read the private key.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The build puts its output in an Android folder below --out, with the bundles one level
    // further down.
    const fs::path android = out / "Android";
    const auto manifest = UpdateManifest::FromJson(Read(android / "UpdateManifest.txt"));
    EXPECT_EQ(manifest.Version, 5);
    std::vector<std::string> keys;
    // Each entry is compared with the file it describes: the key doubles as the file name, and
    // size and hash cover the whole file. The CRC is only required to be set.
    for (const auto& [k, item] : *manifest.Items) {
        keys.push_back(k);
        const std::string bytes = Read(android / "AssetBundles" / k);
        EXPECT_EQ(item.Name, k);
        EXPECT_EQ(item.Size, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(item.GetHash(), engine::Hash128::OfContent(bytes));
        EXPECT_NE(item.CRC, 0u);
    }
    // The index bundle sits in the same folder but has no entry here, which is why verify later
    // counts 3 bundles. The list is compared in order, so the order of iteration matters too.
    EXPECT_EQ(keys, (std::vector<std::string>{"prefab_p", "scripts_p", "ui_p"}));
    // Parsing and writing again must give the same text, so extra spaces or a different field
    // order in the file would fail here.
    EXPECT_EQ(Read(android / "UpdateManifest.txt"), manifest.ToJson());  // exactly the compact form

    const auto prefab = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / "prefab_p");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->LoadAsset<engine::Template>("prefab_p/Canvas")->Root()["name"], "Canvas");
    const auto ui = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / "ui_p");
    // Images lose their extension and their path is lower-cased, so Icons/Star.png becomes
    // ui_p/icons/star. The exact list also proves that .hidden was left out and that sprite files
    // are not assets of their own.
    EXPECT_EQ(ui->GetAllAssetNames(), (std::vector<std::string>{"ui_p/bg", "ui_p/icons/star", "ui_p/panel"}));
    EXPECT_EQ(ui->LoadAssetWithSubAssets<engine::Sprite>("ui_p/icons/star").size(), 2u);
    EXPECT_EQ(ui->LoadAsset<engine::Sprite>("ui_p/bg")->GetRect(), engine::Rect(0, 0, 4, 4));
    // A sliced sprite keeps the borders its file gives.
    EXPECT_EQ(ui->LoadAsset<engine::Sprite>("ui_p/panel")->Border(), engine::Vector4(1, 2, 3, 2));
    const auto scripts = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / "scripts_p");
    // Unlike images, files in the scripts bundle keep their extension in the asset name.
    EXPECT_EQ(scripts->GetAllAssetNames(),
              (std::vector<std::string>{"scripts_p/logic.so", "scripts_p/meta/mscorlib.dll"}));
    EXPECT_EQ(scripts->LoadAsset<engine::TextAsset>("scripts_p/logic.so")->Text(),
              "\x7f"
              "ELF module");

    // The dependency lists travel in a bundle of their own, named like the folder it lies in.
    const auto index = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / "AssetBundles");
    ASSERT_TRUE(index);
    const auto deps = index->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(deps);
    // ui_p is reached twice, directly and through scripts_p, yet must be listed once, in the order
    // deps.json gives.
    EXPECT_EQ(deps->GetAllDependencies("prefab_p"), (std::vector<std::string>{"ui_p", "scripts_p"}));

    const Outcome verified = Verify(out, pub);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_NE(verified.output.find("OK: signature and 3 bundles verified"), std::string::npos) << verified.output;
    EXPECT_EQ(Verify(android, pub).exitCode, 0);  // the Android folder itself works as well
}

TEST_F(ContentTool, UnchangedBundlesKeepTheirHashAcrossVersions) {
    ASSERT_EQ(Build(dir / "v1", 1).exitCode, 0);
    // Only this file differs between the builds. prefab_p depends on scripts_p, so its unchanged
    // hash below also shows that a bundle's hash does not take in its dependencies.
    Write(assets / "scripts_p" / "Logic.so",
          "\x7f"
          "ELF module, patched");
    ASSERT_EQ(Build(dir / "v2", 2).exitCode, 0);
    const auto v1 = UpdateManifest::FromJson(Read(dir / "v1" / "Android" / "UpdateManifest.txt"));
    const auto v2 = UpdateManifest::FromJson(Read(dir / "v2" / "Android" / "UpdateManifest.txt"));
    EXPECT_EQ(v1.Items->at("ui_p").Hash, v2.Items->at("ui_p").Hash);
    EXPECT_EQ(v1.Items->at("prefab_p").Hash, v2.Items->at("prefab_p").Hash);
    EXPECT_NE(v1.Items->at("scripts_p").Hash, v2.Items->at("scripts_p").Hash);
    // Byte equality means that neither the version number nor anything else that varies from run
    // to run may get into a bundle.
    EXPECT_EQ(Read(dir / "v1" / "Android" / "AssetBundles" / "ui_p"),
              Read(dir / "v2" / "Android" / "AssetBundles" / "ui_p"));
}

TEST_F(ContentTool, VerifyDetectsTampering) {
    const fs::path out = dir / "out";
    // This build supplies the original manifest and bundle texts that the cases edit.
    ASSERT_EQ(Build(out).exitCode, 0);
    const fs::path android = out / "Android";
    const fs::path other = dir / "other";
    ASSERT_EQ(RunTool({"keygen", "--out", other.string()}).exitCode, 0);
    const std::string manifest = Read(android / "UpdateManifest.txt");
    const std::string bundle = Read(android / "AssetBundles" / "ui_p");

    struct Case {
        const char* what;
        std::function<void()> tamper;
        const char* problem;
    };
    // The expected problems depend on the order of the checks. Flipping one bit keeps the length,
    // so the hash has to catch it, while a whole other bundle is already reported for its size. An
    // edited manifest and a foreign public key give the same message, as either way the signature
    // does not fit.
    const std::vector<Case> cases = {
        {"bundle byte",
         [&] {
             std::string b = bundle;
             b[b.size() / 2] ^= 1;
             Write(android / "AssetBundles" / "ui_p", b);
         },
         "ui_p: hash"},
        {"bundle swapped",
         [&] { Write(android / "AssetBundles" / "ui_p", Read(android / "AssetBundles" / "prefab_p")); }, "ui_p: size"},
        {"bundle gone", [&] { fs::remove(android / "AssetBundles" / "ui_p"); }, "ui_p: file is missing"},
        {"manifest edited",
         [&] {
             std::string m = manifest;
             // The 11 characters replaced are the quoted name, the colon and the digit. This needs
             // the compact form without spaces; if the text were not found, replace would throw.
             m.replace(m.find("\"Version\":5"), 11, "\"Version\":6");
             Write(android / "UpdateManifest.txt", m);
         },
         "signature does not match"},
        {"signature gone", [&] { fs::remove(android / "UpdateManifest.txt.sig"); },
         "UpdateManifest.txt.sig is missing"},
        {"other key", [&] { fs::copy_file(other.string() + ".pub", pub, fs::copy_options::overwrite_existing); },
         "signature does not match"},
    };
    // The last case overwrites the public key, and a build does not write it again, so its text is
    // kept to restore it.
    const std::string pubText = Read(pub);
    for (const auto& c : cases) {
        // Building again brings back whatever the previous case damaged or removed, the signature
        // included.
        ASSERT_EQ(Build(out).exitCode, 0);
        Write(pub, pubText);
        // Verifying before the damage shows that the failure afterwards comes from this case
        // alone.
        ASSERT_EQ(Verify(out, pub).exitCode, 0) << c.what;
        c.tamper();
        const Outcome verified = Verify(out, pub);
        EXPECT_EQ(verified.exitCode, 1) << c.what;
        EXPECT_NE(verified.output.find(c.problem), std::string::npos) << c.what << ": " << verified.output;
    }
}

TEST_F(ContentTool, BadInputFailsWithAMessageNamingIt) {
    struct Case {
        const char* what;
        fs::path file;
        std::string text;
        const char* message;
    };
    // Each case breaks one rule: the 5 by 5 rect exceeds the 4 by 4 bg.png, gone.png does not
    // exist, and bg.template.json would get the name ui_p/bg that bg.png already has. Bad Name_p
    // ends like a bundle folder, so it is not skipped, but its space is refused.
    const std::vector<Case> cases = {
        {"template", assets / "Prefab_p" / "Broken.template.json", "{\"children\": 1", "Broken.template.json"},
        {"sprite rect", assets / "ui_p" / "bg.sprite.json", R"({"rect": [0, 0, 5, 5]})", "rect lies outside"},
        {"orphan sprite", assets / "ui_p" / "gone.sprite.json", "{}", "describes sprites of a missing PNG"},
        {"bad png", assets / "ui_p" / "fake.png", "GIF89a", "is not a PNG file"},
        {"deps", assets / "deps.json", R"({"prefab_p": ["nosuch_p"]})", "unknown bundle"},
        {"folder name", assets / "Bad Name_p" / "x.txt", "x", "does not give a bundle name"},
        {"name clash", assets / "ui_p" / "bg.template.json", R"({"name": "x"})", "a second time"},
    };
    for (const auto& c : cases) {
        // An empty text stands for a file that did not exist. Of the files used here only
        // deps.json is there beforehand, so it is restored and the others are deleted.
        const std::string before = fs::exists(c.file) ? Read(c.file) : "";
        Write(c.file, c.text);
        const Outcome built = Build(dir / "out");
        EXPECT_EQ(built.exitCode, 1) << c.what;
        EXPECT_NE(built.output.find(c.message), std::string::npos) << c.what << ": " << built.output;
        if (before.empty()) {
            // For x.txt the folder goes too, otherwise its bad name would spoil the cases that
            // follow.
            fs::remove_all(c.file.filename() == "x.txt" ? c.file.parent_path() : c.file);
        } else {
            Write(c.file, before);
        }
    }
    // Succeeding now proves that the tree was fully restored, so each failure above had its own
    // cause.
    EXPECT_EQ(Build(dir / "out").exitCode, 0);

    const Outcome wrongKey =
        RunTool({"build", assets.string(), "--version", "1", "--out", (dir / "fresh").string(), "--key", pub.string()});
    EXPECT_EQ(wrongKey.exitCode, 1);
    EXPECT_NE(wrongKey.output.find("not an Ed25519 private key"), std::string::npos) << wrongKey.output;
    // The key has to be checked before anything is written, so a wrong one leaves no output
    // folder.
    EXPECT_FALSE(fs::exists(dir / "fresh"));
}

TEST_F(ContentTool, EveryCommandHasHelpAndKeygenKeepsExistingKeys) {
    for (const char* command : {"build", "keygen", "verify"}) {
        const Outcome help = RunTool({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_NE(help.output.find("Usage"), std::string::npos) << command;
    }
    EXPECT_NE(RunTool({}).exitCode, 0);
    const std::string before = Read(key);
    // The prefix is the one SetUp used. Overwriting the key would leave content signed earlier
    // without its matching pair, so keygen must refuse and leave the file as it was.
    const Outcome again = RunTool({"keygen", "--out", (dir / "keys" / "content").string()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("exists already"), std::string::npos) << again.output;
    EXPECT_EQ(Read(key), before);
}

TEST_F(ContentTool, AnUnsignedBuildDropsAStaleSignature) {
    const fs::path out = dir / "out";
    ASSERT_EQ(Build(out, 1, true).exitCode, 0);
    // The second build changes the manifest's version, so the first build's signature no longer
    // fits. Removing it makes verify report a missing signature, not a wrong one.
    ASSERT_EQ(Build(out, 2, false).exitCode, 0);
    EXPECT_FALSE(fs::exists(out / "Android" / "UpdateManifest.txt.sig"));
    EXPECT_NE(Verify(out, pub).output.find("UpdateManifest.txt.sig is missing"), std::string::npos);
}

// Source trees that cannot make a sound content set are refused, and a reused output folder
// loses the bundles its source no longer has.
TEST_F(ContentTool, RefusesBadTreesAndCleansAReusedOutputFolder) {
    // The cycle message must spell out the whole loop, starting and ending with the same bundle.
    const struct {
        const char* what;
        std::string deps;
        const char* message;
    } cases[] = {
        {"self-dependency", R"({"ui_p": ["ui_p"]})", "ui_p depends on itself"},
        {"cycle", R"({"prefab_p": ["ui_p"], "ui_p": ["scripts_p"], "scripts_p": ["prefab_p"]})",
         "dependency cycle prefab_p -> ui_p -> scripts_p -> prefab_p"},
    };
    const std::string deps = Read(assets / "deps.json");
    for (const auto& c : cases) {
        Write(assets / "deps.json", c.deps);
        const Outcome built = Build(dir / "out");
        EXPECT_EQ(built.exitCode, 1) << c.what;
        EXPECT_NE(built.output.find(c.message), std::string::npos) << c.what << ": " << built.output;
    }
    Write(assets / "deps.json", deps);

    // A bad argument exits with 2, whereas content that cannot be built exits with 1, and it is
    // refused before the output folder is created.
    const Outcome negative = Build(dir / "negative", -5);
    EXPECT_EQ(negative.exitCode, 2) << negative.output;
    EXPECT_NE(negative.output.find("--version"), std::string::npos) << negative.output;
    EXPECT_FALSE(fs::exists(dir / "negative"));

    fs::create_directories(dir / "empty");
    const Outcome empty = RunTool({"build", (dir / "empty").string(), "--version", "1", "--out", (dir / "o").string()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.output.find("holds no bundle folder"), std::string::npos) << empty.output;

    const fs::path out = dir / "reused";
    ASSERT_EQ(Build(out, 1).exitCode, 0);
    ASSERT_TRUE(fs::exists(out / "Android/AssetBundles/data_p") || fs::exists(out / "Android/AssetBundles/ui_p"));
    // The dependency on ui_p has to go together with its folder, or the build would stop at an
    // unknown bundle.
    Write(assets / "deps.json", R"({"prefab_p": ["scripts_p"]})");
    fs::remove_all(assets / "ui_p");
    const Outcome rebuilt = Build(out, 2);
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
    EXPECT_NE(rebuilt.output.find("removed ui_p (no longer in the source)"), std::string::npos) << rebuilt.output;
    EXPECT_FALSE(fs::exists(out / "Android/AssetBundles/ui_p"));
    // The removed bundle must be gone from the signed manifest as well, since verify reports a
    // listed file that is missing.
    EXPECT_EQ(Verify(out, pub).exitCode, 0);
}

// A template is checked against the component registry when it is built: each wrong shape is an
// error naming the file, the object path and the field.
TEST_F(ContentTool, TemplatesAreCheckedAgainstTheComponentRegistry) {
    const fs::path file = assets / "Prefab_p" / "check.template.json";
    // The component text is pasted in as it stands, so a caller may pass several separated by
    // commas. They land on the child Title, hence the path Root/Title in the messages.
    const auto templateWith = [](const std::string& component) {
        return R"({"name": "Root", "children": [{"name": "Title", "components": [)" + component + "]}]}";
    };
    const struct {
        const char* what;
        std::string component;
        const char* message;
    } cases[] = {
        {"unknown type", R"({"type": "Imagee"})", "check.template.json: Root/Title: unknown component type Imagee"},
        {"unknown field", R"({"type": "TextLabel", "fields": {"txt": "hi"}})",
         "Root/Title: component TextLabel: unknown field txt"},
        {"wrong value type", R"({"type": "TextLabel", "fields": {"fontSize": "big"}})",
         "Root/Title: component TextLabel: field fontSize must be a number"},
        {"missing asset", R"({"type": "Game", "fields": {"asset": "ui_p/nosuch.txt"}})",
         "component Game: ui_p/nosuch.txt is no asset of this build"},
        {"module type not listed", R"({"type": "Game"})", "unknown component type Game"},
    };
    // This list makes Game, a type the registry does not know, acceptable in templates.
    Write(assets / "components.json", R"(["Game"])");
    for (const auto& c : cases) {
        // Without the list the same Game component is unknown. This case must stay last, because
        // the file is not put back inside the loop.
        if (std::string_view(c.what) == "module type not listed") fs::remove(assets / "components.json");
        Write(file, templateWith(c.component));
        const Outcome built = Build(dir / "out");
        EXPECT_EQ(built.exitCode, 1) << c.what;
        EXPECT_NE(built.output.find(c.message), std::string::npos) << c.what << ": " << built.output;
    }
    Write(assets / "components.json", R"(["Game"])");
    // The asset named here is a single sprite of the sheet, which counts as an asset of the build.
    // The mixed array in the field any passes, as the fields of a listed type have no declared
    // kinds to be checked against.
    Write(file, templateWith(R"({"type": "TextLabel", "fields": {"text": "hi", "fontSize": 12}},
                                {"type": "Game", "fields": {"asset": "ui_p/icons/star/left", "any": [1, "x"]}})"));
    const Outcome built = Build(dir / "out");
    EXPECT_EQ(built.exitCode, 0) << built.output;
}

// The build refuses a template over the player's ceilings, with the same defaults.
TEST_F(ContentTool, TemplatesOverTheCeilingsAreRefused) {
    std::string deep = R"({"name": "leaf"})";
    // Each pass wraps the tree in one more parent: 70 passes around the leaf give a chain of 71
    // objects, over the default limit of 64 levels but below the 100 allowed later.
    for (int i = 0; i < 70; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
    Write(assets / "Prefab_p" / "deep.template.json", deep);
    const Outcome refused = Build(dir / "out");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("deep.template.json: template prefab_p/deep"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("nested too deeply (more than 64 levels)"), std::string::npos) << refused.output;
    const Outcome allowed = RunTool(
        {"build", assets.string(), "--version", "1", "--out", (dir / "out").string(), "--max-template-depth", "100"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.output;
    // The depth limit stays raised so that only the node limit can refuse the 71 objects.
    const Outcome tooMany = RunTool({"build", assets.string(), "--version", "1", "--out", (dir / "out").string(),
                                     "--max-template-depth", "100", "--max-template-nodes", "10"});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_NE(tooMany.output.find("more than 10 scene objects"), std::string::npos) << tooMany.output;
}

}  // namespace
}  // namespace keel
