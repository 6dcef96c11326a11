#pragma once
// A particle effect's playback: it runs for Duration() seconds of scaled time (times the
// simulation speed), then starts over when looping or stops. Time() is the playback position, 0
// while stopped. With play-on-awake it starts each time it is enabled. Drawing particles is the
// renderer's business; this is the clock the game reads and drives.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/scene/Playback.h"

namespace keel::engine {

class ParticleSystem final : public Component {
public:
    static constexpr std::string_view kTypeName = "ParticleSystem";

    float Duration() const { return duration_; }
    void SetDuration(float seconds) { duration_ = seconds < 0 ? 0 : seconds; }
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
    float SimulationSpeed() const { return simulationSpeed_; }
    void SetSimulationSpeed(float speed) { simulationSpeed_ = speed; }

    float Time() const { return static_cast<float>(playback_.Time()); }
    void SetTime(float seconds) { playback_.SetTime(seconds); }
    bool IsPlaying() const { return playback_.IsPlaying(); }
    bool IsPaused() const { return playback_.IsPaused(); }
    bool IsStopped() const { return playback_.IsStopped(); }
    void Play() { playback_.Play(); }
    void Pause() { playback_.Pause(); }
    void Stop() { playback_.Stop(); }

    // "duration", "loop", "playOnAwake", "simulationSpeed", "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void OnEnable() override;
    void Update() override;

private:
    Playback playback_;
    float duration_ = 5;
    float simulationSpeed_ = 1;
    bool loop_ = true;
    bool playOnAwake_ = true;
};

}  // namespace keel::engine
