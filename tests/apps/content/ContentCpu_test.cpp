// keel-content on bundles with native code: the manifest says which CPU each is for, a bundle
// built per CPU becomes one file per CPU that calls itself by the bundle's name, and trees that
// would give a player the wrong code or none are refused naming the folder.
#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/hotload/MetadataImage.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/UpdateManifest.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// Feeds keel-content asset trees whose native libraries are little more than ELF headers, then
// reads the results back with the engine's and the shell's own classes. Image makes such a library
// for a chosen machine, Build packs the tree as version 4, and the checks go through
// UpdateManifest, AssetBundle and BundleManifest. Manifest() parses what a build wrote, so it is
// meaningful only after a successful build into root/out. Refusals are checked by exit code, by a
// piece of the message and, for the table of bad trees, by the absence of a manifest.
constexpr uint16_t kX86_64 = 62;
// Both machine numbers are the ones the ELF standard assigns. They fit in one byte (183 is 0xb7),
// so the high byte Image writes is 0 for either.
constexpr uint16_t kAArch64 = 183;

// The header of a 64-bit little-endian shared object for the machine, and a tail naming it.
std::vector<uint8_t> Image(uint16_t machine, const std::string& tail = "code") {
    // 64 bytes is the size of a 64-bit ELF header; whatever is not set below stays zero.
    std::vector<uint8_t> bytes(64 + tail.size(), 0);
    // The magic, then class 2 for 64-bit, data 1 for little-endian and 1 for the ELF version.
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    bytes[16] = 3;  // ET_DYN
    // The machine field is two bytes at offset 18, low byte first: 183 becomes b7 00.
    bytes[18] = static_cast<uint8_t>(machine & 0xff);
    bytes[19] = static_cast<uint8_t>(machine >> 8);
    // The tail follows the header, so a test can tell two libraries apart after they have been
    // packed.
    std::copy(tail.begin(), tail.end(), bytes.begin() + 64);
    return bytes;
}

// The arguments reach a shell as one string, so the caller must quote each path with ShellQuote.
test::CommandResult Tool(const std::string& arguments) {
    return test::RunCommand(test::ShellQuote(KEEL_CONTENT_BIN) + " " + arguments);
}

// The text in more is appended as it is: it must begin with a space and already be quoted. The
// version is fixed at 4, so builds of different content normally need different output folders.
test::CommandResult Build(const fs::path& assets, const fs::path& out, const std::string& more = "") {
    return Tool("build " + test::ShellQuote(assets.string()) + " --version 4 --out " + test::ShellQuote(out.string()) +
                more);
}

class ContentToolCpu : public ::testing::Test {
protected:
    void SetUp() override {
        // Together with ui_p this gives two bundles without native code, against which the ones
        // with code are compared.
        test::WriteText(assets / "prefab_p" / "Canvas.template.json", R"({"name": "Canvas"})");
        test::WriteText(assets / "ui_p" / "label.txt", "text");
    }
    UpdateManifest Manifest() const { return UpdateManifest::FromJson(test::ReadText(android / "UpdateManifest.txt")); }

    // Declared first because the two paths below are made from it.
    test::TempDir root;
    fs::path assets = root / "assets";
    // Tied to root/out: a test that builds elsewhere cannot use Manifest().
    fs::path android = root / "out" / "Android";
};

TEST_F(ContentToolCpu, TheManifestNamesTheCpuOfEachBundleWithNativeCode) {
    test::WriteBytes(assets / "scripts_p" / "logic.so", Image(kAArch64));
    // Text in the same bundle, one folder down, must not keep the bundle from getting its CPU.
    test::WriteText(assets / "scripts_p" / "meta" / "notes.txt", "not code");
    const auto run = Build(assets, root / "out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const UpdateManifest manifest = Manifest();
    EXPECT_EQ(manifest.Items->at("scripts_p").Cpu, std::optional<std::string>("arm64"));
    EXPECT_EQ(manifest.Items->at("ui_p").Cpu, std::nullopt) << "no native code, any CPU";
    EXPECT_EQ(manifest.Items->at("prefab_p").Cpu, std::nullopt);
    // A bundle for any CPU leaves the field out of the file; it is not written as null.
    EXPECT_EQ(test::ReadText(android / "UpdateManifest.txt").find("\"Cpu\":null"), std::string::npos);
}

TEST_F(ContentToolCpu, ABundleWithAFolderPerCpuBecomesOneFilePerCpuUnderTheBundlesName) {
    // The folder without a suffix takes its CPU from the header of its library, here x86_64.
    test::WriteBytes(assets / "scripts_p" / "logic.so", Image(kX86_64, "x86-64 logic"));
    // The folder name is in mixed case on purpose of the check below, which expects the key
    // scripts_p.arm64 in lower case.
    test::WriteBytes(assets / "Scripts_P.ARM64" / "logic.so", Image(kAArch64, "arm64 logic"));
    // Names the bundle without a suffix; the last check shows that the arm64 variant gets the
    // dependency too. This direction is allowed, while depending on a bundle built per CPU is
    // refused.
    test::WriteText(assets / "deps.json", R"({"scripts_p": ["ui_p"]})");
    const fs::path keyPrefix = root / "keys" / "content";
    // keygen takes a prefix and writes the pair beside it as content.key and content.pub.
    ASSERT_EQ(Tool("keygen --out " + test::ShellQuote(keyPrefix.string())).exitCode, 0);
    const auto run = Build(assets, root / "out", " --key " + test::ShellQuote(keyPrefix.string() + ".key"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Checks the signed output with the public half, so variant files must satisfy verify as well.
    const auto verified = Tool("verify " + test::ShellQuote((root / "out").string()) + " --pub " +
                               test::ShellQuote(keyPrefix.string() + ".pub"));
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const UpdateManifest manifest = Manifest();
    std::vector<std::string> keys;
    for (const auto& [key, item] : *manifest.Items) keys.push_back(key);
    // The AssetBundles index is not an item of the manifest, so just the four content bundles
    // appear.
    EXPECT_EQ(keys, (std::vector<std::string>{"prefab_p", "scripts_p", "scripts_p.arm64", "ui_p"}));
    EXPECT_EQ(manifest.Items->at("scripts_p").Cpu, std::optional<std::string>("x86_64"));
    EXPECT_EQ(manifest.Items->at("scripts_p.arm64").Cpu, std::optional<std::string>("arm64"));
    for (const auto& [file, tail] :
         {std::pair{"scripts_p", "x86-64 logic"}, std::pair{"scripts_p.arm64", "arm64 logic"}}) {
        SCOPED_TRACE(file);
        const auto bundle = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / file);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->Name(), "scripts_p") << "registers under the name the shell looks up";
        // The asset path has no CPU suffix in either file, so code that loads scripts_p/logic.so
        // works the same on both.
        const std::string text(bundle->LoadAsset<engine::TextAsset>("scripts_p/logic.so")->Text());
        // The tail proves that the files were not swapped, which the name and path alone could not
        // show.
        EXPECT_TRUE(text.ends_with(tail));
    }
    const auto bundles = engine::AssetBundle::LoadFromFile(android / "AssetBundles" / "AssetBundles");
    ASSERT_TRUE(bundles);
    const auto index = bundles->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(index);
    // Looked up by the variant's file name, not by the name the bundle calls itself.
    EXPECT_EQ(index->GetAllDependencies("scripts_p.arm64"), std::vector<std::string>{"ui_p"})
        << "each variant has its bundle's dependencies";
}

TEST_F(ContentToolCpu, TreesThatWouldGiveAPlayerTheWrongCodeAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::string deps;
        // A piece of the expected message, chosen to hold the folder, CPU or machine that the
        // refusal must name.
        std::string error;
    };
    const std::vector<uint8_t> text{'t', 'x', 't'};
    const Case cases[] = {
        {"two CPUs in one bundle",
         {{"scripts_p/a.so", Image(kAArch64)}, {"scripts_p/b.so", Image(kX86_64)}},
         "",
         "b.so is native code for x86_64, but "},
        {"an unknown machine", {{"scripts_p/a.so", Image(40)}}, "", "(ELF machine 40)"},
        {"a CPU folder without native code",
         {{"scripts_p/a.so", Image(kX86_64)}, {"scripts_p.arm64/a.txt", text}},
         "",
         "is the arm64 variant of scripts_p but holds no native code"},
        {"a CPU folder with another CPU's code",
         {{"scripts_p.arm64/a.so", Image(kX86_64)}},
         "",
         "is the arm64 variant of scripts_p but its native code is for x86_64"},
        {"two folders for one CPU",
         {{"scripts_p/a.so", Image(kAArch64)}, {"scripts_p.arm64/a.so", Image(kAArch64)}},
         "",
         "both give scripts_p for arm64"},
        {"a bundle built per CPU with a folder of no code",
         {{"scripts_p/a.txt", text}, {"scripts_p.arm64/a.so", Image(kAArch64)}},
         "",
         "holds no native code, but scripts_p is built per CPU"},
        {"a dependency on a bundle built per CPU",
         {{"scripts_p.x86_64/a.so", Image(kX86_64)}, {"scripts_p.arm64/a.so", Image(kAArch64)}},
         R"({"ui_p": ["scripts_p"]})",
         "ui_p depends on scripts_p, which is built per CPU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case may have written, since a leftover folder would add a
        // second variant. Removing something that does not exist is no error here. The two bundles
        // from SetUp stay.
        fs::remove_all(assets / "scripts_p");
        fs::remove_all(assets / "scripts_p.arm64");
        fs::remove_all(assets / "scripts_p.x86_64");
        fs::remove(assets / "deps.json");
        for (const auto& [file, bytes] : c.files) test::WriteBytes(assets / file, bytes);
        // An empty deps means that there is no deps.json at all, not an empty one.
        if (!c.deps.empty()) test::WriteText(assets / "deps.json", c.deps);
        // A folder per case, so a manifest found there could only come from the refused build.
        const auto run = Build(assets, root / c.what);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(root / c.what / "Android" / "UpdateManifest.txt"));
    }
}

// The module's metadata images give its entry the ABI record a player checks before fetching.
TEST_F(ContentToolCpu, TheManifestCarriesTheModulesAbiRecordMadeOfItsImages) {
    const auto writeImages = [&](const fs::path& folder, const std::string& shellTag) {
        // The index pairs each image file name with its library. Several images share one library,
        // and the record made of them has one entry per library.
        for (size_t i = 0; i < AOTDefine::AOTMetaAssemblyNames().size(); ++i) {
            const std::string& library = AOTDefine::LibraryOf(i);
            engine::MetadataImage image;
            image.library = library;
            image.abi = library == "keel_shell" ? shellTag : "engine tag";
            image.headers = {{library == "keel_shell" ? "shell/a.h" : "engine/a.h", std::string(32, 'a')}};
            // Computed last because it covers the three fields before it; changing one afterwards
            // would leave the image with a wrong fingerprint.
            image.fingerprint = engine::ComputeAbiFingerprint(image.library, image.abi, image.headers);
            test::WriteBytes(folder / AOTDefine::AOTMetaAssemblyNames()[i], engine::WriteMetadataImage(image));
        }
    };
    test::WriteBytes(assets / "scripts_p" / "logic.so", Image(kX86_64));
    writeImages(assets / "scripts_p", "shell tag");
    writeImages(assets / "ui_p", "shell tag");  // images without a module: nothing to run, no record
    auto run = Build(assets, root / "out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const UpdateManifest manifest = Manifest();
    // All the images in scripts_p come down to two libraries, each with its tag and its headers.
    EXPECT_EQ(manifest.Abi.at("scripts_p"),
              (UpdateAbiRecord{{"keel_engine", {"engine tag", {{"engine/a.h", std::string(32, 'a')}}}},
                               {"keel_shell", {"shell tag", {{"shell/a.h", std::string(32, 'a')}}}}}));
    EXPECT_EQ(manifest.Abi.size(), 1U) << "no record for bundles without a module";

    // Images that would make every player refuse the module refuse the build.
    test::WriteText(assets / "scripts_p" / "AD.so", "not an image");
    run = Build(assets, root / "out");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("AD.so is not a metadata image"), std::string::npos) << run.output;
    // Writes valid images again, AD.so among them, so the next failure cannot come from the
    // damaged one.
    writeImages(assets / "scripts_p", "shell tag");
    {
        // Well formed in itself, with a fingerprint that matches its fields. What is wrong is that
        // it describes keel_shell with another tag and no headers.
        engine::MetadataImage other;
        other.library = "keel_shell";
        other.abi = "another tag";
        other.fingerprint = engine::ComputeAbiFingerprint(other.library, other.abi, other.headers);
        test::WriteBytes(assets / "scripts_p" / "MyScripts.so", engine::WriteMetadataImage(other));
    }
    run = Build(assets, root / "out");
    EXPECT_EQ(run.exitCode, 1);
    // The message must name both images, as neither is wrong alone.
    EXPECT_NE(run.output.find("the metadata images AD.so and MyScripts.so describe keel_shell differently"),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace keel
