// Sound through SDL's disk audio driver: the mix the device would play is written to a file, read
// back and measured (frequency from zero crossings, amplitude at a frequency).
#include "engine/audio/AudioOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AudioClips.h"
#include "engine/assets/AudioClip.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/AudioSource.h"
#include "shell/frame/TaskHelper.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

namespace keel::engine {
namespace {

constexpr int kRate = AudioOutput::kRate;

// Builds the clip from encoded bytes, so each test runs the decoder too. A rate other than kRate
// also makes the output convert between rates.
std::shared_ptr<AudioClip> ToneClip(const std::string& name, double hz, double seconds, float amplitude = 0.5F,
                                    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int rate = kRate) {
    return std::make_shared<AudioClip>(name, test::Encode(test::Sine(hz, seconds, rate, amplitude), rate, format));
}

// SDL reads its audio driver from the environment when the output opens the device, so it is set
// before the fixture's output is made.
struct AudioDriver {
    // The last argument 1 replaces a value already in the environment. The disk driver writes its
    // sound to the file named by SDL_DISKAUDIOFILE.
    AudioDriver(const char* driver, const std::filesystem::path& file) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    // Takes both variables out again, so that an output opened later in this process does not
    // inherit them.
    ~AudioDriver() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// Runs a real player with one audio output whose device is a file. A test starts sources, steps
// the player so that the output takes them up, then reads the sound back with Heard. The device
// writes on its own schedule, so Heard waits for enough data instead of assuming that it is there.
class AudioOutputTest : public ::testing::Test {
protected:
    // Naming only the driver here is enough: mix is declared earlier and is therefore already set
    // when its path is passed on.
    explicit AudioOutputTest(const char* driverName = "disk") : driver(driverName, mix) {}

    // The source is returned without being played, so a test can still change its mute or pitch
    // first.
    AudioSource* Source(const std::shared_ptr<AudioClip>& clip, float volume = 1, bool loop = false) {
        auto* source = SceneObject::Create("source")->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->SetVolume(volume);
        source->SetLoop(loop);
        return source;
    }

    // The left channel of the mix from its first sound on, once `seconds` of it have been written.
    std::vector<float> Heard(double seconds) {
        const auto need = static_cast<size_t>(seconds * kRate);
        std::vector<float> left;
        // Size at the last look; the file is read and searched again only after it has changed.
        uintmax_t seen = 0;
        const bool enough = test::WaitFor([&] {
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(mix, error);
            if (error || size == seen) return false;
            seen = size;
            std::ifstream in(mix, std::ios::binary);
            // Samples are 16-bit and interleaved left, right; the division drops a half-written
            // last sample.
            std::vector<int16_t> raw(size / sizeof(int16_t));
            in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size() * sizeof(int16_t)));
            // Skips the silence the device wrote before the source started, whose length differs
            // from run to run.
            size_t first = 0;
            while (first < raw.size() && raw[first] == 0) ++first;
            first -= first % 2;         // the frame's left sample
            // Example: a first non-zero sample at index 7 is moved to 6, the left sample of frame
            // 3, and then to 4, the start of frame 2.
            if (first > 0) first -= 2;  // a tone starting at 0 had its first sample silent
            left.clear();
            for (size_t i = first; i + 1 < raw.size(); i += 2) left.push_back(static_cast<float>(raw[i]) / 32767.0F);
            // An all-silent file leaves first at or near the end, so it does not yield the wanted
            // length and the wait goes on.
            return first < raw.size() && left.size() >= need;
        });
        EXPECT_TRUE(enough) << "the disk driver wrote " << left.size() << " frames of sound";
        // Cuts to exactly the length asked for, because a test picks it to hold whole periods of
        // its tones.
        left.resize(std::min(left.size(), need));
        return left;
    }

    // The order of these members matters. The directory and path come before the driver settings,
    // which must be in place before the output opens its device, and the output needs a running
    // player to be created in. On teardown the player goes before the environment and the
    // directory do.
    test::TempDir dir;
    std::filesystem::path mix = dir / "mix.raw";
    AudioDriver driver;
    Player player;
    AudioOutput* output = SceneObject::Create("audio")->AddComponent<AudioOutput>();
};

struct FormatCase {
    const char* name;
    int format;
    int rate;
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The parameter comes in through WithParamInterface because AudioOutputTest already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class AudioFormats : public AudioOutputTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AudioFormats, AToneIsHeardAtItsFrequencyAndLevel) {
    // Stops here if the device did not open, since waiting for sound would then only run into the
    // timeout.
    ASSERT_TRUE(output->IsOn());
    const FormatCase& c = GetParam();
    auto* source = Source(ToneClip(c.name, 440, 1.0, 0.5F, c.format, c.rate));
    source->Play();
    player.Step(0.02F);
    const std::vector<float> heard = Heard(0.5);
    EXPECT_NEAR(test::FrequencyOf(heard, kRate), 440, 1.0);
    EXPECT_NEAR(test::AmplitudeAt(heard, 440, kRate), 0.5, 0.02);
    // 0.5 s holds 220 periods of 440 Hz and 330 of 660 Hz, so a clean tone measures near zero at
    // 660; distortion or noise would show up there.
    EXPECT_LT(test::AmplitudeAt(heard, 660, kRate), 0.01);
    // Its length comes from the decoder where the asset cannot read it: still playing.
    for (int i = 0; i < 10; ++i) player.Step(0.02F);
    // Eleven steps of 0.02 s make 0.22 s, well inside the clip's 1.0 s.
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(output->Voices(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Clips, AudioFormats,
                         ::testing::Values(FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate},
                                           FormatCase{"wav-float-44k", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100},
                                           FormatCase{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate},
                                           FormatCase{"flac-44k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100}),
                         [](const auto& param) {
                             // Test names may not contain dashes, so "wav-float-44k" becomes
                             // "wav_float_44k".
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(AudioOutputTest, TwoSourcesAreMixed) {
    Source(ToneClip("a", 440, 1.0, 0.25F))->Play();
    Source(ToneClip("b", 660, 1.0, 0.25F))->Play();
    player.Step(0.02F);
    const std::vector<float> heard = Heard(0.3);
    // Each tone has to keep its own level in the sum. The 0.3 s window holds 132 and 198 whole
    // periods, so neither tone leaks into the other's reading.
    EXPECT_NEAR(test::AmplitudeAt(heard, 440, kRate), 0.25, 0.015);
    EXPECT_NEAR(test::AmplitudeAt(heard, 660, kRate), 0.25, 0.015);
}

struct LevelCase {
    float volume;
    bool mute;
    double expected;  // amplitude of a 0.4 tone
};
void PrintTo(const LevelCase& c, std::ostream* out) { *out << "volume " << c.volume << (c.mute ? " muted" : ""); }

class AudioLevels : public AudioOutputTest, public ::testing::WithParamInterface<LevelCase> {};

// Without the reference the muted and zero-volume cases would give an all-silent file, and Heard
// would wait in vain. Its own level is checked as well, to show that the setting touches one
// source and not the whole mix.
TEST_P(AudioLevels, VolumeAndMuteScaleTheSource) {
    // A steady reference tone beside the one under test marks where the sound starts.
    Source(ToneClip("reference", 660, 1.0, 0.2F))->Play();
    auto* source = Source(ToneClip("tone", 440, 1.0, 0.4F), GetParam().volume);
    source->SetMute(GetParam().mute);
    source->Play();
    player.Step(0.02F);
    const std::vector<float> heard = Heard(0.3);
    EXPECT_NEAR(test::AmplitudeAt(heard, 440, kRate), GetParam().expected, 0.01);
    EXPECT_NEAR(test::AmplitudeAt(heard, 660, kRate), 0.2, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Settings, AudioLevels,
                         ::testing::Values(LevelCase{1, false, 0.4}, LevelCase{0.5F, false, 0.2},
                                           LevelCase{0.25F, false, 0.1}, LevelCase{1, true, 0},
                                           LevelCase{0, false, 0}));

// The clip lasts 3 s so that the silence after muting cannot be mistaken for the clip having
// ended.
TEST_F(AudioOutputTest, MutingAPlayingSourceSilencesItFromThenOn) {
    auto* source = Source(ToneClip("tone", 440, 3.0, 0.4F));
    source->Play();
    player.Step(0.02F);
    ASSERT_NEAR(test::AmplitudeAt(Heard(0.1), 440, kRate), 0.4, 0.02);
    source->SetMute(true);
    player.Step(0.02F);
    // A frame is two channels of two bytes, hence the division by 4.
    const auto muteAt = std::filesystem::file_size(mix) / 4;  // frames written so far
    const std::vector<float> heard = Heard(static_cast<double>(muteAt) / kRate + 0.3);
    // Looks at the last 0.2 s only. If 0.5 s had been written at the mute, Heard returns 0.8 s and
    // the tail starts at 0.6 s, which leaves 0.1 s for sound that was already on its way.
    const std::vector<float> tail(heard.end() - kRate / 5, heard.end());
    EXPECT_LT(test::AmplitudeAt(tail, 440, kRate), 0.001);
}

struct LoopCase {
    float pitch;
    double hz;  // heard
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << "pitch " << c.pitch; }

class AudioLoops : public AudioOutputTest, public ::testing::WithParamInterface<LoopCase> {};

// Measures phase, not just pitch: a small gap at each loop would hardly change the average
// frequency, but it shifts the zero crossings after it.
TEST_P(AudioLoops, ALoopedClipKeepsItsPhaseAcrossTheLoop) {
    // 0.1 s of 440 Hz: 44 whole periods, so a seamless loop is one unbroken sine.
    auto* source = Source(ToneClip("loop", 440, 0.1, 0.5F), 1, true);
    source->SetPitch(GetParam().pitch);
    source->Play();
    player.Step(0.02F);
    const std::vector<float> heard = Heard(0.45);  // four loops or more
    const auto crossings = test::RisingCrossings(heard);
    // 0.45 s gives about 198 crossings at 440 Hz and 297 at 660 Hz; fewer than this would mean
    // broken sound, and the drift check would say little.
    ASSERT_GT(crossings.size(), 100U);
    const double period = kRate / GetParam().hz;
    double worst = 0;
    // Each crossing is compared with a position counted from the first one, so errors add up over
    // the loops instead of being hidden between neighbours.
    for (size_t k = 0; k < crossings.size(); ++k)
        worst = std::max(worst, std::abs(crossings[k] - (crossings[0] + static_cast<double>(k) * period)));
    // A dropped or repeated frame, or a gap at the loop, moves every later crossing by a frame.
    EXPECT_LT(worst, 0.25) << "crossings drift from a steady sine by " << worst << " frames";
    EXPECT_NEAR(test::AmplitudeAt(heard, GetParam().hz, kRate), 0.5, 0.02);
    // 0.6 s of further steps is many times the 0.1 s clip, so only looping can keep the source
    // playing.
    for (int i = 0; i < 30; ++i) player.Step(0.02F);
    EXPECT_TRUE(source->IsPlaying());
}

// Pitch 1.5 plays the clip one and a half times as fast: 440 * 1.5 = 660 Hz.
INSTANTIATE_TEST_SUITE_P(Pitches, AudioLoops, ::testing::Values(LoopCase{1, 440}, LoopCase{1.5F, 660}));

TEST_F(AudioOutputTest, VoicesFollowPlayStopAndPlayOnAwake) {
    const auto clip = ToneClip("tone", 440, 1.0);
    auto* source = Source(clip);
    source->Play();
    player.Step(0.02F);
    EXPECT_EQ(output->Voices(), 1U);
    source->Stop();
    player.Step(0.02F);
    EXPECT_EQ(output->Voices(), 0U);

    // Play-on-awake plays when the object becomes active; without it nothing plays.
    for (const bool awake : {true, false}) {
        auto* object = SceneObject::Create(awake ? "awake" : "asleep");
        // The object is switched off before the source is added, so clip and flag can be set
        // before the source first becomes active.
        object->SetActive(false);
        auto* sleeper = object->AddComponent<AudioSource>();
        sleeper->SetClip(clip);
        sleeper->SetPlayOnAwake(awake);
        object->SetActive(true);
        player.Step(0.02F);
        EXPECT_EQ(sleeper->IsPlaying(), awake);
        EXPECT_EQ(output->Voices(), awake ? 1U : 0U);
        Destroy(object);  // gone at the end of this frame; its voice with the next
        player.Step(0.02F);
        player.Step(0.02F);
        EXPECT_EQ(output->Voices(), 0U) << "a destroyed source's voice ends";
    }
}

TEST_F(AudioOutputTest, TheSchedulersPoolPlaysEachPooledSource) {
    auto* tasks = SceneObject::Create("tasks")->AddComponent<TaskHelper>();
    const auto clip = ToneClip("tone", 440, 0.2);
    AudioSource* first = tasks->GetAudioSource();
    first->SetClip(clip);
    first->Play();
    // The busy check depends on the first source having been played; asking twice without Play in
    // between is not what is tested here.
    AudioSource* second = tasks->GetAudioSource();  // the first is busy: a new one
    ASSERT_NE(first, second);
    second->SetClip(ToneClip("other", 660, 0.2));
    second->Play();
    player.Step(0.02F);
    EXPECT_EQ(output->Voices(), 2U);
    // Once both have finished the pool hands the first out again, and it plays anew.
    for (int i = 0; i < 15; ++i) player.Step(0.02F);
    ASSERT_FALSE(first->IsPlaying());
    EXPECT_EQ(tasks->GetAudioSource(), first);
    first->Play();
    player.Step(0.02F);
    // The count is awaited and not read once, so the test does not depend on the moment at which
    // the earlier voices leave the mix.
    EXPECT_TRUE(test::WaitFor([&] { return output->Voices() == 1; }));
    TaskHelper::Reset();
}

// Two looping sources share the clip and are stepped for three frames, which gives several
// occasions to decode it again; still only one error may appear.
TEST_F(AudioOutputTest, AClipThatDoesNotDecodeIsLoggedOnceAndStaysSilent) {
    test::LogCapture log;
    const auto junk = std::make_shared<AudioClip>("sfx_p/junk", std::vector<uint8_t>{'n', 'o', 'i', 's', 'e'});
    auto* first = Source(junk, 1, true);
    auto* second = Source(junk, 1, true);
    first->Play();
    second->Play();
    for (int i = 0; i < 3; ++i) player.Step(0.02F);
    EXPECT_EQ(output->Voices(), 0U);
    const auto errors = log->Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].rfind("Cannot decode audio clip sfx_p/junk: ", 0), 0U) << errors[0];
}

class NoAudioDevice : public AudioOutputTest {
protected:
    // The name reaches the environment before the output member is made, so the fixture's own
    // output already fails to open its device.
    NoAudioDevice() : AudioOutputTest("no-such-driver") {}
};

TEST_F(NoAudioDevice, ThePlayerRunsOnSilentAndSaysSoOnce) {
    test::LogCapture log;
    // A second output is made because the fixture's own one was created before the log capture
    // began; the warning counted below comes from this one.
    auto* quiet = SceneObject::Create("quiet")->AddComponent<AudioOutput>();
    EXPECT_FALSE(quiet->IsOn());
    auto* source = Source(ToneClip("tone", 440, 1.0));
    source->Play();
    for (int i = 0; i < 5; ++i) player.Step(0.02F);
    // Playback state follows the player even with no device, so game code that waits for a sound
    // to end still works.
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(quiet->Voices(), 0U);
    const auto warnings = log->Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].rfind("Sound is off: ", 0), 0U) << warnings[0];
}

}  // namespace
}  // namespace keel::engine
