/*
 * Simulates particles on the CPU and answers what size, colour and place each one has. Update ages
 * and moves the live particles, drops the expired ones, then emits new ones at the set rate while
 * playback runs. Emit draws each particle's starting values from a seeded generator, so the same
 * seed and the same frame steps give the same particles. SizeOf, ColorOf and WorldPosition derive
 * their results from a particle's state on demand.
 */
#include "engine/scene/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

#include "engine/assets/Sprite.h"
#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

// A number, or [min, max].
bool ReadRange(const nlohmann::json& fields, const char* member, ParticleRange& out) {
    const auto it = fields.find(member);
    // An absent member leaves the current range untouched.
    if (it == fields.end()) return false;
    if (it->is_number()) {
        // Equal ends make Draw return this number, though it still uses up a random value.
        out.min = out.max = it->get<float>();
        return true;
    }
    if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
        out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
        return true;
    }
    throw std::invalid_argument(std::string(ParticleSystem::kTypeName) + "." + member +
                                " must be a number or [min, max]");
}

nlohmann::json ToJson(Color c) { return {c.r, c.g, c.b, c.a}; }
Color Times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

const std::vector<ParticleSystem*>& ParticleSystem::AllEnabled() { return EnabledList<ParticleSystem>::All(); }

void ParticleSystem::SetSprite(std::shared_ptr<Sprite> sprite) {
    KnownAssets<Sprite>::Remember(sprite);
    spriteName_ = sprite ? sprite->Name() : std::string();
    sprite_ = std::move(sprite);
}

void ParticleSystem::Play() {
    // Only a start from stopped rewinds the random sequence and the emission remainder; resuming
    // from a pause continues both. Particles still alive are kept either way.
    if (playback_.IsStopped()) {
        random_ = seed_;
        emitDebt_ = 0;
    }
    playback_.Play();
}

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
uint32_t ParticleSystem::NextRandom() {
    uint64_t z = (random_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float ParticleSystem::Draw(ParticleRange range) {
    // The top 24 bits fit a float exactly, and dividing by 2^24 gives a value from 0 up to but not
    // including 1. For the range [2, 4], 8388608 gives 0.5 and so 3.
    const float unit = static_cast<float>(NextRandom() >> 8) * (1.0F / 16777216.0F);
    return range.min + (range.max - range.min) * unit;
}

void ParticleSystem::Emit(int count) {
    const Node& node = GetNode();
    const bool world = space_ == ParticleSimulationSpace::World;
    // Only the free places are filled. If the limit is below the number already alive, the count
    // turns negative and the loop does not run.
    count = std::min(count, maxParticles_ - static_cast<int>(particles_.size()));
    for (int i = 0; i < count; ++i) {
        Particle p;
        // The floor of a millisecond keeps age / lifetime from dividing by zero. The order of the
        // draws here (lifetime, speed, size, angle) is part of what a seed produces, so reordering
        // them changes existing effects.
        p.lifetime = std::max(Draw(startLifetime_), 1e-3F);
        const float speed = Draw(startSpeed_);
        p.startSize = Draw(startSize_);
        // Spreads around 90 degrees, the local +y axis: a shape angle of 30 gives directions from
        // 60 to 120 degrees in the xy plane.
        const float angle = (Draw({-1, 1}) * shapeAngle_ + 90) * std::numbers::pi_v<float> / 180;
        const Vector3 local{std::cos(angle) * speed, std::sin(angle) * speed, 0};
        if (world) {
            p.position = node.Position();
            // Subtracting the position leaves the node's rotation and scale applied to the
            // velocity without its translation.
            p.velocity = node.TransformPoint(local) - node.Position();
        } else {
            p.velocity = local;
        }
        particles_.push_back(p);
    }
}

float ParticleSystem::SizeOf(const Particle& p) const {
    const float t = std::clamp(p.age / p.lifetime, 0.0F, 1.0F);
    // Runs linearly from the start size to that size times sizeOverLifetime_: start size 2 and
    // factor 0 give 1 at half the lifetime.
    return p.startSize * (1 + (sizeOverLifetime_ - 1) * t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    const float t = std::clamp(p.age / p.lifetime, 0.0F, 1.0F);
    // The tint begins at white, so a new particle shows exactly the start colour.
    return Times(startColor_, Color::Lerp(Color::White(), colorOverLifetime_, t));
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    return space_ == ParticleSimulationSpace::World ? p.position : GetNode().TransformPoint(p.position);
}

void ParticleSystem::OnEnable() {
    EnabledList<ParticleSystem>::Add(this);
    if (playOnAwake_) Play();
}

// Playback and live particles stay as they are, so enabling again during a run continues it
// instead of reseeding.
void ParticleSystem::OnDisable() { EnabledList<ParticleSystem>::Remove(this); }

void ParticleSystem::Update() {
    // A pause freezes the particles as well. When stopped, the update goes on, so those alive
    // finish their lives while no new ones appear.
    if (playback_.IsPaused()) return;
    const double dt = static_cast<double>(Time::DeltaTime()) * simulationSpeed_;
    const auto step = static_cast<float>(dt);
    // Gravity pulls down the world's y axis; in local space that is the node's view of it.
    Vector3 pull{0, -gravityModifier_ * kGravity * step, 0};
    if (space_ == ParticleSimulationSpace::Local && gravityModifier_ != 0)
        pull = GetNode().InverseTransformPoint(GetNode().Position() + pull);
    for (Particle& p : particles_) {
        p.age += step;
        // Velocity changes before position, so this frame's gravity already counts in this frame's
        // move.
        p.velocity = p.velocity + pull;
        p.position = p.position + p.velocity * step;
    }
    // Done before emitting, so that expired particles free their places under the limit.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (playback_.IsPlaying()) {
        // Carries the fraction of a particle between frames. At 10 per second and 0.016 s a frame
        // the debt grows by 0.16; the seventh frame reaches 1.12, emits one and keeps 0.12.
        emitDebt_ += emissionRate_ * dt;
        const auto due = static_cast<int>(std::floor(emitDebt_));
        emitDebt_ -= due;
        Emit(due);
    }
    // Advanced after emitting, so the frame in which the duration runs out still emits.
    playback_.Advance(dt, duration_, loop_);
}

void ParticleSystem::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    // Duration, rate and limit go through their setters, so loaded values are treated like those
    // set from code.
    if (float duration = 0; fields::ReadFloat(fields, kTypeName, "duration", duration)) SetDuration(duration);
    fields::ReadBool(fields, kTypeName, "loop", loop_);
    fields::ReadBool(fields, kTypeName, "playOnAwake", playOnAwake_);
    fields::ReadFloat(fields, kTypeName, "simulationSpeed", simulationSpeed_);
    if (float rate = 0; fields::ReadFloat(fields, kTypeName, "emissionRate", rate)) SetEmissionRate(rate);
    if (int most = 0; fields::ReadInt(fields, kTypeName, "maxParticles", most)) SetMaxParticles(most);
    ReadRange(fields, "startLifetime", startLifetime_);
    ReadRange(fields, "startSpeed", startSpeed_);
    ReadRange(fields, "startSize", startSize_);
    fields::ReadColor(fields, kTypeName, "startColor", startColor_);
    fields::ReadColor(fields, kTypeName, "colorOverLifetime", colorOverLifetime_);
    fields::ReadFloat(fields, kTypeName, "sizeOverLifetime", sizeOverLifetime_);
    fields::ReadFloat(fields, kTypeName, "gravityModifier", gravityModifier_);
    fields::ReadFloat(fields, kTypeName, "shapeAngle", shapeAngle_);
    fields::ReadEnum(fields, kTypeName, "simulationSpace", ParticleSimulationSpace::World, space_);
    // Takes effect at the next Play() from stopped, which copies the seed into the generator.
    if (int seed = 0; fields::ReadInt(fields, kTypeName, "randomSeed", seed)) seed_ = static_cast<uint32_t>(seed);
    if (fields::ReadString(fields, kTypeName, "sprite", spriteName_))
        if (auto known = KnownAssets<Sprite>::Find(spriteName_)) sprite_ = std::move(known);
    // Read last, so that the other settings are in place before the enabled state changes.
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json ParticleSystem::Serialize() const {
    // Ranges are written as pairs even when both ends are equal, a form ReadRange accepts.
    return {{"duration", duration_},
            {"loop", loop_},
            {"playOnAwake", playOnAwake_},
            {"simulationSpeed", simulationSpeed_},
            {"emissionRate", emissionRate_},
            {"maxParticles", maxParticles_},
            {"startLifetime", {startLifetime_.min, startLifetime_.max}},
            {"startSpeed", {startSpeed_.min, startSpeed_.max}},
            {"startSize", {startSize_.min, startSize_.max}},
            {"startColor", ToJson(startColor_)},
            {"colorOverLifetime", ToJson(colorOverLifetime_)},
            {"sizeOverLifetime", sizeOverLifetime_},
            {"gravityModifier", gravityModifier_},
            {"shapeAngle", shapeAngle_},
            {"simulationSpace", static_cast<int>(space_)},
            {"randomSeed", seed_},
            {"sprite", sprite_ ? sprite_->Name() : spriteName_},
            {"enabled", Enabled()}};
}

}  // namespace keel::engine
