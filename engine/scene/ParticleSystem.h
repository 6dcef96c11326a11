#pragma once
// A particle effect. Its playback runs for Duration() seconds of scaled time (times the
// simulation speed), then starts over when looping or stops. Time() is the playback position, 0
// while stopped. With play-on-awake it starts each time it is enabled.
//
// While playing it emits EmissionRate() particles a second (Emit adds a burst at any time), up to
// MaxParticles() alive. Each leaves the node's origin in a direction within ShapeAngle() degrees
// of the node's up axis, in the node's x-y plane, at the start speed, and lives for its start
// lifetime; gravity pulls it down the world's y axis (GravityModifier() × 9.81 units/s²). Over its
// life its size goes from the start size to that times SizeOverLifetime(), its colour from the
// start colour to that times ColorOverLifetime(). Start lifetime, speed and size are each drawn
// from a [min, max] range. In world simulation space particles stay where they were emitted when
// the node moves; in local space they move with it. Stopping ends emission; live particles run
// out their lives (Clear removes them).
//
// The random draws come from the seed: each Play() from the start restarts them, so the same
// seed and the same frame times give the same particles (golden images rely on it). The
// renderer draws the live particles, each a square of its size facing the camera, with the
// sprite (or plain colour). Main thread only.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Playback.h"

namespace keel::engine {

class Sprite;

enum class ParticleSimulationSpace { Local = 0, World = 1 };

struct ParticleRange {
    float min = 0, max = 0;
    constexpr bool operator==(const ParticleRange&) const = default;
};

struct Particle {
    Vector3 position;  // in the simulation space
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float startSize = 1;
};

class ParticleSystem final : public Component {
public:
    static constexpr std::string_view kTypeName = "ParticleSystem";
    static constexpr float kGravity = 9.81F;

    float Duration() const { return duration_; }
    void SetDuration(float seconds) { duration_ = seconds < 0 ? 0 : seconds; }
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    bool PlayOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }
    float SimulationSpeed() const { return simulationSpeed_; }
    void SetSimulationSpeed(float speed) { simulationSpeed_ = speed; }

    float EmissionRate() const { return emissionRate_; }
    void SetEmissionRate(float perSecond) { emissionRate_ = perSecond < 0 ? 0 : perSecond; }
    int MaxParticles() const { return maxParticles_; }
    void SetMaxParticles(int count) { maxParticles_ = count < 0 ? 0 : count; }
    ParticleRange StartLifetime() const { return startLifetime_; }
    void SetStartLifetime(ParticleRange seconds) { startLifetime_ = seconds; }
    ParticleRange StartSpeed() const { return startSpeed_; }
    void SetStartSpeed(ParticleRange speed) { startSpeed_ = speed; }
    ParticleRange StartSize() const { return startSize_; }
    void SetStartSize(ParticleRange size) { startSize_ = size; }
    Color StartColor() const { return startColor_; }
    void SetStartColor(Color color) { startColor_ = color; }
    float SizeOverLifetime() const { return sizeOverLifetime_; }
    void SetSizeOverLifetime(float endScale) { sizeOverLifetime_ = endScale; }
    Color ColorOverLifetime() const { return colorOverLifetime_; }
    void SetColorOverLifetime(Color endTint) { colorOverLifetime_ = endTint; }
    float GravityModifier() const { return gravityModifier_; }
    void SetGravityModifier(float modifier) { gravityModifier_ = modifier; }
    float ShapeAngle() const { return shapeAngle_; }
    void SetShapeAngle(float degrees) { shapeAngle_ = degrees; }
    ParticleSimulationSpace SimulationSpace() const { return space_; }
    void SetSimulationSpace(ParticleSimulationSpace space) { space_ = space; }
    uint32_t RandomSeed() const { return seed_; }
    void SetRandomSeed(uint32_t seed) { seed_ = seed; }
    const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite);

    float Time() const { return static_cast<float>(playback_.Time()); }
    void SetTime(float seconds) { playback_.SetTime(seconds); }
    bool IsPlaying() const { return playback_.IsPlaying(); }
    bool IsPaused() const { return playback_.IsPaused(); }
    bool IsStopped() const { return playback_.IsStopped(); }
    void Play();
    void Pause() { playback_.Pause(); }
    void Stop() { playback_.Stop(); }
    // Emits `count` particles now (playing or not), as far as MaxParticles allows.
    void Emit(int count);
    void Clear() { particles_.clear(); }

    std::span<const Particle> Particles() const { return particles_; }
    size_t ParticleCount() const { return particles_.size(); }
    float SizeOf(const Particle& p) const;
    Color ColorOf(const Particle& p) const;
    // A particle's position in the world.
    Vector3 WorldPosition(const Particle& p) const;

    // The enabled systems, in the order they were enabled (main thread).
    static const std::vector<ParticleSystem*>& AllEnabled();

    // "duration", "loop", "playOnAwake", "simulationSpeed", "emissionRate", "maxParticles",
    // "startLifetime", "startSpeed", "startSize" (a number or [min, max]), "startColor",
    // "colorOverLifetime" ([r, g, b, a]), "sizeOverLifetime", "gravityModifier", "shapeAngle",
    // "simulationSpace" (0 local, 1 world), "randomSeed", "sprite" (a name, resolved like a
    // sprite renderer's), "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    float Draw(ParticleRange range);
    uint32_t NextRandom();

    Playback playback_;
    std::vector<Particle> particles_;
    std::shared_ptr<Sprite> sprite_;
    std::string spriteName_;
    float duration_ = 5;
    float simulationSpeed_ = 1;
    float emissionRate_ = 10;
    int maxParticles_ = 1000;
    ParticleRange startLifetime_{5, 5};
    ParticleRange startSpeed_{5, 5};
    ParticleRange startSize_{1, 1};
    Color startColor_ = Color::White();
    float sizeOverLifetime_ = 1;
    Color colorOverLifetime_ = Color::White();
    float gravityModifier_ = 0;
    float shapeAngle_ = 25;
    ParticleSimulationSpace space_ = ParticleSimulationSpace::Local;
    uint32_t seed_ = 1;
    uint64_t random_ = 0;  // the generator's state, from the seed at Play()
    double emitDebt_ = 0;  // particles owed by the rate, less than one
    bool loop_ = true;
    bool playOnAwake_ = true;
};

}  // namespace keel::engine
