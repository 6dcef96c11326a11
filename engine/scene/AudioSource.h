#pragma once
// Plays an audio clip. IsPlaying() holds from Play() until the clip's length has passed (in real
// time times the pitch), or for ever while looping; Stop() ends it at once. With play-on-awake it
// plays its clip each time it is enabled. A source without a clip does not play. This is the
// playback state the game reads and drives; an audio output (engine/audio) mixes every enabled
// source's clip to the device after each frame's updates, following this state.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/scene/Playback.h"

namespace keel::engine {

class AudioSource final : public Component {
public:
    static constexpr std::string_view kTypeName = "AudioSource";

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    void SetClip(std::shared_ptr<AudioClip> clip);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
    bool Mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    float Volume() const { return volume_; }
    // Clamped to [0, 1].
    void SetVolume(float volume);
    float Pitch() const { return pitch_; }
    void SetPitch(float pitch) { pitch_ = pitch; }

    bool IsPlaying() const { return playback_.IsPlaying(); }
    // Seconds into the clip.
    float Time() const { return static_cast<float>(playback_.Time()); }
    void Play();
    void Pause() { playback_.Pause(); }
    void UnPause();
    void Stop() { playback_.Stop(); }
    bool IsPaused() const { return playback_.IsPaused(); }

    // Told apart on each Play() across all sources, so an output sees a new start even on a
    // source it has seen before (or one at the same address).
    uint64_t PlaySerial() const { return playSerial_; }
    // The enabled sources, in the order they were enabled (main thread).
    static const std::vector<AudioSource*>& AllEnabled();
    // Seconds of a clip whose header the asset does not read (Ogg Vorbis, FLAC): the audio
    // output installs its decoder's answer; without one such a clip counts as 0 seconds long.
    using LengthProbe = std::function<double(const AudioClip&)>;
    static void SetLengthProbe(LengthProbe probe);

    // "loop", "playOnAwake", "mute", "volume", "pitch", "clip" (a name: a clip some source has
    // been given under that name is taken, so copies keep theirs; others are for whoever loads
    // the template to set), "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    double ClipLength();

    std::shared_ptr<AudioClip> clip_;
    const AudioClip* measured_ = nullptr;  // the clip clipLength_ belongs to
    uint64_t measuredBy_ = 0;              // and the length probe that measured it
    double clipLength_ = 0;
    uint64_t playSerial_ = 0;
    std::string clipName_;
    Playback playback_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = true;
    bool mute_ = false;
};

}  // namespace keel::engine
