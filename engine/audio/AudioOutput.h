#pragma once
// Sound on the audio device: a component that, once every frame's updates are done (its
// LateUpdate), matches the mixer's voices to the enabled audio sources: a source's new Play()
// starts its clip from the beginning, its volume, mute, pitch, loop and pause follow it, Stop()
// (or disabling or destroying it) ends its voice. The scheduler's pooled sources are audio
// sources like any other. Clips are decoded once and kept while their asset lives; a clip that
// does not decode is logged once (by name) and stays silent.
//
// The device is SDL's default (SDL_AUDIODRIVER picks the driver: "disk" writes the mix to
// SDL_DISKAUDIOFILE), opened for 16-bit stereo at kRate when the component wakes. Without a
// device the game runs on, silent, after one warning "Sound is off: <why>"; the sources' clocks
// go on as before. It also tells the sources how long the clips are whose headers the asset does
// not read (Ogg, FLAC). One per process; main thread, but for the device's own mixing thread.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Component.h"

namespace keel::engine {

class AudioClip;
class AudioSource;

class AudioOutput final : public Component {
public:
    static constexpr int kRate = 48000;
    static constexpr int kBufferFrames = 1024;

    AudioOutput();
    ~AudioOutput() override;

    bool IsOn() const { return device_ != 0; }
    // The voices playing now.
    size_t Voices() const { return mixer_->ActiveVoices(); }

    void Awake() override;
    void LateUpdate() override;

    // The decoded samples of a clip (null when it does not decode), cached.
    std::shared_ptr<const PcmAudio> Decoded(const std::shared_ptr<AudioClip>& clip);

private:
    void Open();
    void Close();
    void Sync();
    // Logs "Cannot decode audio clip <why>" the first time a clip of that name fails.
    void Undecodable(const std::string& clip, const std::string& why);

    struct Decoding {
        std::weak_ptr<AudioClip> clip;
        std::shared_ptr<const PcmAudio> audio;
    };
    struct Playing {
        uint64_t serial = 0;
        AudioMixer::VoiceId voice = 0;
    };
    std::unique_ptr<AudioMixer> mixer_;
    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
    std::map<const AudioClip*, Decoding> decoded_;
    std::map<const AudioSource*, Playing> playing_;
    std::set<std::string> reported_;
};

}  // namespace keel::engine
