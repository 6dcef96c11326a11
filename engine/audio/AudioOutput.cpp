/*
 * Keeps the mixer's voices in step with the enabled audio sources and feeds the mix to an SDL
 * device. Awake installs the clip length probe and opens the device, whose callback then pulls
 * buffers from the mixer on SDL's own thread. After each frame's updates, Sync compares every
 * source with the voice recorded for it and starts, changes or stops voices to match. Decoded
 * samples are cached per clip, and a failure is cached too, so neither is worked out again while
 * the clip lives.
 */
#include "engine/audio/AudioOutput.h"

#include <SDL.h>

#include <set>

#include "engine/assets/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/scene/AudioSource.h"

namespace keel::engine {
namespace {

// SDL gives the buffer size in bytes: 4096 bytes are 2048 samples, or 1024 stereo frames.
void MixInto(void* user, Uint8* stream, int bytes) {
    static_cast<AudioMixer*>(user)->Mix(
        std::span<int16_t>(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(bytes) / sizeof(int16_t)));
}

// The output whose decoder answers the sources' length questions (main thread).
const AudioOutput* prober = nullptr;

VoiceSettings SettingsOf(const AudioSource& source) {
    return {source.Volume(), source.Mute(), source.Pitch(), source.Loop(), source.IsPaused()};
}

}  // namespace

AudioOutput::AudioOutput() : mixer_(std::make_unique<AudioMixer>(kRate)) {}

AudioOutput::~AudioOutput() {
    Close();
    // Only the output that woke last owns the probe, so destroying an earlier one leaves it in
    // place.
    if (prober == this) {
        AudioSource::SetLengthProbe(nullptr);
        prober = nullptr;
    }
}

void AudioOutput::Awake() {
    prober = this;
    // The probe captures this, which is why the destructor has to take it away.
    AudioSource::SetLengthProbe([this](const AudioClip& clip) {
        try {
            return ProbeAudio(clip.Bytes(), clip.Name()).Seconds();
        } catch (const AudioDecodeError& e) {
            Undecodable(clip.Name(), e.what());
            // A clip that cannot be read counts as having no length.
            return 0.0;
        }
    });
    Open();
}

void AudioOutput::Open() {
    if (device_ != 0) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Sound is off: ") + SDL_GetError());
        return;
    }
    // Remembered so that Close gives the subsystem back only if Open took it.
    ownsSubsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = kBufferFrames;
    want.callback = MixInto;
    // The device holds a bare pointer to the mixer, so it has to be closed before the mixer is
    // destroyed.
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts when the device wants another, so the mixer's
    // output is always this one.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Log::Warning(std::string("Sound is off: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return;
    }
    // SDL opens a device paused; the callback starts running from here.
    SDL_PauseAudioDevice(device_, 0);
}

void AudioOutput::Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for the mixing thread to finish
    device_ = 0;
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
    playing_.clear();
}

std::shared_ptr<const PcmAudio> AudioOutput::Decoded(const std::shared_ptr<AudioClip>& clip) {
    if (!clip) return nullptr;
    // The keys are bare addresses, which a new clip may reuse once the old one is gone. Entries of
    // dead clips go first, and the lock() comparison below confirms that the entry belongs to this
    // very clip.
    std::erase_if(decoded_, [](const auto& entry) { return entry.second.clip.expired(); });
    auto it = decoded_.find(clip.get());
    if (it != decoded_.end() && it->second.clip.lock() == clip) return it->second.audio;
    Decoding entry{clip, nullptr};
    try {
        entry.audio = std::make_shared<const PcmAudio>(DecodeAudio(clip->Bytes(), clip->Name()));
    } catch (const AudioDecodeError& e) {
        Undecodable(clip->Name(), e.what());
    }
    auto audio = entry.audio;
    // Stored even when the audio is null, so a clip that failed is not decoded again on every
    // frame.
    decoded_.insert_or_assign(clip.get(), std::move(entry));
    return audio;
}

void AudioOutput::Undecodable(const std::string& clip, const std::string& why) {
    if (reported_.insert(clip).second) Log::Error("Cannot decode audio clip " + why);
}

void AudioOutput::LateUpdate() { Sync(); }

void AudioOutput::Sync() {
    if (device_ == 0) return;
    // Clips are decoded first, so the device is never held up by a decoder.
    for (const AudioSource* source : AudioSource::AllEnabled())
        if (source->IsPlaying()) Decoded(source->Clip());
    // The whole frame's changes reach the mixer between two of its buffers: sounds started in
    // one frame begin together.
    SDL_LockAudioDevice(device_);
    std::set<const AudioSource*> seen;
    for (const AudioSource* source : AudioSource::AllEnabled()) {
        seen.insert(source);
        auto it = playing_.find(source);
        const bool sounding = source->IsPlaying() || source->IsPaused();
        if (!sounding) {
            if (it != playing_.end()) {
                mixer_->Stop(it->second.voice);
                playing_.erase(it);
            }
            continue;
        }
        // The same serial means the same Play() call, so the voice keeps its position and takes
        // only the new settings. A different serial falls through: the old voice is stopped and
        // another starts from the beginning.
        if (it != playing_.end() && it->second.serial == source->PlaySerial()) {
            mixer_->Change(it->second.voice, SettingsOf(*source));
            continue;
        }
        if (it != playing_.end()) mixer_->Stop(it->second.voice);
        const AudioMixer::VoiceId voice = mixer_->Start(Decoded(source->Clip()), SettingsOf(*source));
        playing_.insert_or_assign(source, Playing{source->PlaySerial(), voice});
    }
    // Sources that were disabled or destroyed no longer turn up among the enabled ones. Their
    // pointers may dangle by now, so they serve only as keys here and are never dereferenced.
    for (auto it = playing_.begin(); it != playing_.end();) {
        if (seen.count(it->first) == 0) {
            mixer_->Stop(it->second.voice);
            it = playing_.erase(it);
        } else {
            ++it;
        }
    }
    SDL_UnlockAudioDevice(device_);
}

}  // namespace keel::engine
