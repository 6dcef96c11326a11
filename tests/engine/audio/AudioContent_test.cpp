// keel-content packs audio files as audio clips once they decode, and refuses those that do not.
#include <gtest/gtest.h>

#include "AudioClips.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// Runs the content tool as a process of its own through a shell command, hence the quoting of both
// paths. The tests judge it by exit code, printed output and the files it leaves.
test::CommandResult Build(const fs::path& assets, const fs::path& out) {
    return test::RunCommand(test::ShellQuote(KEEL_CONTENT_BIN) + " build " + test::ShellQuote(assets.string()) +
                            " --version 1 --out " + test::ShellQuote(out.string()));
}

TEST(AudioContent, ClipsOfEachFormatArePackedAsAudio) {
    test::TempDir dir;
    const auto tone = test::Sine(440, 0.2, 22050, 0.5F);
    test::WriteBytes(dir / "assets" / "sfx_p" / "Click.wav",
                     test::Encode(tone, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    test::WriteBytes(dir / "assets" / "sfx_p" / "music" / "theme.ogg",
                     test::Encode(tone, 22050, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    test::WriteBytes(dir / "assets" / "sfx_p" / "coin.flac",
                     test::Encode(tone, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const auto built = Build(dir / "assets", dir / "out");
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const auto bundle = engine::AssetBundle::LoadFromFile(dir / "out" / "Android" / "AssetBundles" / "sfx_p");
    ASSERT_TRUE(bundle);
    // Names are lower-cased paths without extension, in sorted order: Click.wav becomes
    // sfx_p/click, and coin comes before music/theme although it was written last.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"sfx_p/click", "sfx_p/coin", "sfx_p/music/theme"}));
    const auto wav = bundle->LoadAsset<engine::AudioClip>("sfx_p/click");
    ASSERT_TRUE(wav);
    // The clip has 0.2 * 22050 = 4410 frames, and the tolerance of 0.001 s allows about 22 of
    // them.
    EXPECT_NEAR(wav->Length(), 0.2, 0.001);
    EXPECT_TRUE(bundle->LoadAsset<engine::AudioClip>("sfx_p/music/theme"));
}

TEST(AudioContent, AClipThatDoesNotDecodeFailsTheBuildNamingIt) {
    const auto wav = test::Encode(test::Sine(440, 0.2, 8000, 0.5F), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    // Three kinds of bad input: the Ogg signature with almost nothing behind it, a WAV file cut at
    // byte 30, inside its format chunk, and plain text under a .wav name.
    for (const Case& c :
         {Case{"noise.ogg", {'O', 'g', 'g', 'S', 0, 1, 2}}, Case{"cut.wav", {wav.begin(), wav.begin() + 30}},
          Case{"text.wav", {'h', 'e', 'l', 'l', 'o'}}}) {
        // A new directory for each case leaves one bad file per build, so the failure can only
        // come from that file.
        test::TempDir dir;
        test::WriteBytes(dir / "assets" / "sfx_p" / c.file, c.bytes);
        const auto built = Build(dir / "assets", dir / "out");
        EXPECT_EQ(built.exitCode, 1) << c.file;
        // The message has to give the file with its folder and extension, not the asset name made
        // from it.
        EXPECT_NE(built.output.find(std::string("sfx_p/") + c.file + ": "), std::string::npos) << built.output;
    }
}

}  // namespace
}  // namespace keel
