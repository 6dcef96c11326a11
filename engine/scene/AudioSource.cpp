/*
 * Drives a sound's playback state without producing any audio itself. Play starts the playback
 * clock and stamps it with a serial, Update moves the clock on each frame against the clip's
 * length, and AllEnabled lets an output find the sources to follow. The serial counter, the length
 * probe and the probe's generation are shared by all sources and are plain variables without
 * locks.
 */
#include "engine/scene/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"
#include "engine/core/Time.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

uint64_t nextSerial = 0;  // main thread
AudioSource::LengthProbe lengthProbe;
uint64_t probeGeneration = 0;  // which probe a source's measured length came from

}  // namespace

const std::vector<AudioSource*>& AudioSource::AllEnabled() { return EnabledList<AudioSource>::All(); }
void AudioSource::SetLengthProbe(LengthProbe probe) {
    lengthProbe = std::move(probe);
    // Makes every cached length stale, so each source measures again on its next ClipLength().
    ++probeGeneration;
}

double AudioSource::ClipLength() {
    if (!clip_) return 0;
    // The length is cached per clip and probe. A clip that measured 0 before a decoder was
    // installed is measured again afterwards.
    if (measured_ != clip_.get() || measuredBy_ != probeGeneration) {
        measured_ = clip_.get();
        measuredBy_ = probeGeneration;
        clipLength_ = clip_->Length();
        // The clip's own answer wins; the probe is asked only when that is zero or less.
        if (clipLength_ <= 0 && lengthProbe) clipLength_ = lengthProbe(*clip_);
    }
    return clipLength_;
}

// NaN is caught first because std::clamp does not bring it into the range.
void AudioSource::SetVolume(float volume) { volume_ = std::isnan(volume) ? 0.0F : std::clamp(volume, 0.0F, 1.0F); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    KnownAssets<AudioClip>::Remember(clip);
    // The name has to be copied before the move below empties the pointer.
    clipName_ = clip ? clip->Name() : std::string();
    clip_ = std::move(clip);
}

void AudioSource::Play() {
    if (!clip_) return;
    // playback_.Play() also resumes a pause (see UnPause), so stopping first makes this a fresh
    // start.
    playback_.Stop();
    playback_.Play();
    // Incremented before use, so the first start gets 1 and 0 means never started.
    playSerial_ = ++nextSerial;
}

void AudioSource::UnPause() {
    // Resuming keeps the serial, so it does not look like a new start.
    if (playback_.IsPaused()) playback_.Play();
}

void AudioSource::OnEnable() {
    EnabledList<AudioSource>::Add(this);
    if (playOnAwake_) Play();
}

void AudioSource::OnDisable() {
    Stop();
    EnabledList<AudioSource>::Remove(this);
}

void AudioSource::Update() {
    const double length = ClipLength();
    // Unscaled time keeps sound independent of the game's time scale: 0.02 s at pitch 1.5 advances
    // the clip by 0.03 s.
    playback_.Advance(static_cast<double>(Time::UnscaledDeltaTime()) * pitch_, length, loop_);
}

void AudioSource::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "loop", loop_);
    fields::ReadBool(fields, kTypeName, "playOnAwake", playOnAwake_);
    fields::ReadBool(fields, kTypeName, "mute", mute_);
    // Goes through the setter so that loaded values are clamped too.
    if (float volume = 0; fields::ReadFloat(fields, kTypeName, "volume", volume)) SetVolume(volume);
    fields::ReadFloat(fields, kTypeName, "pitch", pitch_);
    if (fields::ReadString(fields, kTypeName, "clip", clipName_))
        if (auto known = KnownAssets<AudioClip>::Find(clipName_)) clip_ = std::move(known);
    // Read last, once the clip and play-on-awake that OnEnable uses are in place.
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json AudioSource::Serialize() const {
    // Without a clip the remembered name is written, so a name that found no clip survives saving.
    return {{"loop", loop_},       {"playOnAwake", playOnAwake_},
            {"mute", mute_},       {"volume", volume_},
            {"pitch", pitch_},     {"clip", clip_ ? clip_->Name() : clipName_},
            {"enabled", Enabled()}};
}

}  // namespace keel::engine
