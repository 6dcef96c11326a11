/*
 * Sums voices into a stereo buffer, reading each clip at a fractional frame position that moves on
 * by a fixed step per output frame. One mutex guards the voice list, so a change made from another
 * thread lands between two mixes and never inside one. A voice leaves the list through Stop, or
 * after a mix that finds it at its end and not looping.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace keel::engine {

// Mix divides by the rate, so it is kept at 1 or more.
AudioMixer::AudioMixer(int outputRate) : rate_(std::max(outputRate, 1)) {}

AudioMixer::VoiceId AudioMixer::Start(std::shared_ptr<const PcmAudio> audio, const VoiceSettings& settings) {
    std::lock_guard lock(mutex_);
    // An id is given even for a null or empty clip; no voice is stored then, so it is never active
    // and later calls with it do nothing. Ids start at 1.
    const VoiceId id = ++next_;
    if (audio && audio->Frames() > 0) voices_.push_back({id, std::move(audio), settings, 0});
    return id;
}

void AudioMixer::Change(VoiceId voice, const VoiceSettings& settings) {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.id == voice) v.settings = settings;
}

void AudioMixer::Stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
}

bool AudioMixer::IsActive(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(), [voice](const Voice& v) { return v.id == voice; });
}

size_t AudioMixer::ActiveVoices() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void AudioMixer::Mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0F);
    const size_t frames = out.size() / kChannels;
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const VoiceSettings& s = v.settings;
        if (s.paused || s.pitch <= 0) continue;
        const PcmAudio& a = *v.audio;
        const int64_t length = a.Frames();
        const int channels = a.channels;
        // Clip frames per output frame: a 44100 Hz clip at pitch 1 into 48000 Hz moves 0.91875
        // frames each time.
        const double step = static_cast<double>(s.pitch) * a.rate / rate_;
        // Mute only zeroes the gain; the voice still moves on and can run to its end.
        const float gain = s.mute ? 0.0F : s.volume;
        const int right = channels > 1 ? 1 : 0;
        for (size_t f = 0; f < frames; ++f) {
            if (v.position >= static_cast<double>(length)) {
                if (!s.loop) break;
                // The fraction is kept so that the loop has no jump: in a clip of 100 frames,
                // 100.5 becomes 0.5.
                v.position = std::fmod(v.position, static_cast<double>(length));
            }
            const auto i = static_cast<int64_t>(v.position);
            const auto t = static_cast<float>(v.position - static_cast<double>(i));
            // The sample after the last is the first again when looping, silence otherwise.
            const int64_t next = i + 1 < length ? i + 1 : (s.loop ? 0 : -1);
            const float* here = a.samples.data() + i * channels;
            const float* there = next >= 0 ? a.samples.data() + next * channels : nullptr;
            // Values 0.2 and 0.6 with t at 0.25 give 0.3.
            const float l = here[0] + ((there != nullptr ? there[0] : 0.0F) - here[0]) * t;
            const float r = here[right] + ((there != nullptr ? there[right] : 0.0F) - here[right]) * t;
            out[f * 2] += l * gain;
            out[f * 2 + 1] += r * gain;
            v.position += step;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.settings.loop && v.position >= static_cast<double>(v.audio->Frames());
    });
}

void AudioMixer::Mix(std::span<int16_t> out) {
    scratch_.resize(out.size());
    // The float mix takes the mutex itself, so it must not be held here.
    Mix(std::span<float>(scratch_));
    std::transform(scratch_.begin(), scratch_.end(), out.begin(),
                   [](float x) { return static_cast<int16_t>(std::lround(std::clamp(x, -1.0F, 1.0F) * 32767.0F)); });
}

}  // namespace keel::engine
