/*
 * Checks the playback clocks of particle systems and audio sources as the player steps frames.
 * Particle time follows the scaled frame time, while a sound keeps to real time and ends after its
 * clip's length. WaveClip builds a small sound file in memory, so clip lengths are exact and no
 * asset is needed. Where automatic start matters, the object is set up while inactive, because
 * activation is what triggers it. The time scale is shared through static calls, so tests that
 * change it set it back to 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/assets/AudioClip.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/AudioSource.h"
#include "engine/scene/ParticleSystem.h"

namespace keel::engine {
namespace {

// A mono 16-bit RIFF/WAVE file of the given length at 1000 samples a second.
std::shared_ptr<AudioClip> WaveClip(int milliseconds) {
    // One sample per millisecond at two bytes each: 500 milliseconds make 1000 bytes, which at
    // 2000 bytes a second last 0.5 seconds.
    const uint32_t dataBytes = static_cast<uint32_t>(milliseconds) * 2;
    std::vector<uint8_t> bytes;
    // Copies exactly four characters without the terminator, so each tag must be four long; that
    // is why "fmt " carries a trailing space.
    auto text = [&](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
    // RIFF numbers are little-endian, so the lowest byte goes first.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 8 + 16 for the format chunk and 8
    // for the data chunk's header make 36, plus the samples.
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(1000);  // samples a second
    u32(2000);  // bytes a second
    u16(2);     // block align
    u16(16);    // bits per sample
    text("data");
    u32(dataBytes);
    // The added bytes are zero, which is silence; the tests need the length, not the sound.
    bytes.resize(bytes.size() + dataBytes);
    return std::make_shared<AudioClip>("sound_p/click", std::move(bytes));
}

TEST(ParticleSystemPlayback, RunsForItsDurationThenLoopsOrStops) {
    Player player;
    auto* effect = SceneObject::Create("fx")->AddComponent<ParticleSystem>();
    EXPECT_TRUE(effect->IsPlaying());  // plays on awake
    effect->SetDuration(1);
    player.Step(0.25F);
    player.Step(0.5F);
    EXPECT_FLOAT_EQ(effect->Time(), 0.75F);
    // 0.75 + 0.5 passes the duration of 1, and the excess of 0.25 is kept as the time in the next
    // round.
    player.Step(0.5F);
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_NEAR(effect->Time(), 0.25F, 1e-5F);  // looped

    effect->SetLoop(false);
    // 0.25 + 0.8 = 1.05 passes the end; without looping the system stops and its time returns to 0
    // instead of staying at the duration.
    player.Step(0.8F);
    EXPECT_TRUE(effect->IsStopped());
    EXPECT_EQ(effect->Time(), 0);

    effect->Play();
    Time::SetTimeScale(0.5F);  // scaled time drives the effect
    player.Step(0.5F);
    EXPECT_FLOAT_EQ(effect->Time(), 0.25F);
    effect->Pause();
    player.Step(0.5F);
    EXPECT_TRUE(effect->IsPaused());
    EXPECT_FLOAT_EQ(effect->Time(), 0.25F);
    effect->Play();  // resumes where it was
    player.Step(0.5F);
    EXPECT_FLOAT_EQ(effect->Time(), 0.5F);
    effect->Stop();
    EXPECT_EQ(effect->Time(), 0);
    Time::SetTimeScale(1);
}

TEST(ParticleSystemPlayback, WithoutPlayOnAwakeItWaitsForPlay) {
    Player player;
    SceneObject* object = SceneObject::Create("fx");
    object->SetActive(false);
    auto* effect = object->AddComponent<ParticleSystem>();
    // The flag must be cleared before activation, since activating is what would start the effect.
    effect->SetPlayOnAwake(false);
    object->SetActive(true);
    player.Step(0.5F);
    EXPECT_TRUE(effect->IsStopped());
    EXPECT_EQ(effect->Time(), 0);
}

TEST(AudioSourcePlayback, IsPlayingLastsTheClipLength) {
    Player player;
    SceneObject* object = SceneObject::Create("audio");
    auto* source = object->AddComponent<AudioSource>();
    EXPECT_FALSE(source->IsPlaying());  // play on enable, but no clip yet
    source->SetClip(WaveClip(500));
    ASSERT_DOUBLE_EQ(source->Clip()->Length(), 0.5);
    source->Play();
    player.Step(0.3F);
    EXPECT_TRUE(source->IsPlaying());
    Time::SetTimeScale(0);  // sound keeps real time
    // 0.3 + 0.3 real seconds exceed the clip's 0.5. Under scaled time the source would still stand
    // at 0.3 and be playing.
    player.Step(0.3F);
    Time::SetTimeScale(1);
    EXPECT_FALSE(source->IsPlaying());

    source->SetLoop(true);
    source->Play();
    // Three seconds are six lengths of the clip, so a source still playing, with its time inside
    // the clip, must have wrapped.
    for (int i = 0; i < 10; ++i) player.Step(0.3F);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_LT(source->Time(), 0.5F);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST(AudioSourcePlayback, PlayOnEnableStartsTheClipEachTimeTheObjectComesBack) {
    Player player;
    SceneObject* object = SceneObject::Create("audio");
    object->SetActive(false);
    auto* source = object->AddComponent<AudioSource>();
    // The clip has to be in place before activation, because enabling a source without one starts
    // nothing.
    source->SetClip(WaveClip(500));
    object->SetActive(true);
    EXPECT_TRUE(source->IsPlaying());
    object->SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    source->SetPlayOnAwake(false);
    object->SetActive(true);
    EXPECT_FALSE(source->IsPlaying());
}

}  // namespace
}  // namespace keel::engine
