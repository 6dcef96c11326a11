#pragma once
// Mixes playing voices into interleaved stereo at one output rate. Each voice plays decoded audio
// from a start position at its pitch (resampled by linear interpolation; 2 plays an octave up and
// twice as fast), at its volume (0 when muted), once or looping: a looped voice wraps its
// position by the clip's length, so the phase runs on across the end. Mono clips go to both
// sides; of more than two channels the first two are played.
//
// Thread-safe: the main thread starts, changes and stops voices while the audio device's thread
// calls Mix.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/audio/AudioDecoder.h"

namespace keel::engine {

struct VoiceSettings {
    float volume = 1;
    bool mute = false;
    float pitch = 1;  // 0 or less holds the voice silent where it is
    bool loop = false;
    bool paused = false;
};

class AudioMixer {
public:
    using VoiceId = uint64_t;
    static constexpr int kChannels = 2;

    explicit AudioMixer(int outputRate);

    int OutputRate() const { return rate_; }
    VoiceId Start(std::shared_ptr<const PcmAudio> audio, const VoiceSettings& settings);
    void Change(VoiceId voice, const VoiceSettings& settings);
    void Stop(VoiceId voice);
    // Playing or paused: not stopped and not run to its end.
    bool IsActive(VoiceId voice) const;
    size_t ActiveVoices() const;

    // Adds every voice into `frames` stereo frames (cleared first) and moves them on.
    void Mix(std::span<float> out);
    // The same, clamped to 16-bit samples.
    void Mix(std::span<int16_t> out);

private:
    struct Voice {
        VoiceId id;
        std::shared_ptr<const PcmAudio> audio;
        VoiceSettings settings;
        double position = 0;  // in the clip's frames
    };

    const int rate_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<float> scratch_;  // Mix(int16_t): the float mix, audio thread only
    VoiceId next_ = 0;
};

}  // namespace keel::engine
