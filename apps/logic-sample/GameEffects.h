#pragma once
// The sample game's sound and its world layer. Sounds: short clips from the sfx_p bundle played
// through the scheduler's audio pool while the game's sound setting is on. The stage: a camera
// whose world units are the screen's pixels (so the UI's world corners place things), the arena's
// tiled floor (a tile map under the arena's rectangle, which the UI leaves see-through) and the
// coin sparkle (a particle system with a fixed seed, burst where a coin is picked up).
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/math/Vector.h"

namespace keel {
class TaskHelper;
}
namespace keel::engine {
class Camera;
class ParticleSystem;
class SceneObject;
class TileMap;
class UIRect;
}  // namespace keel::engine

namespace logic_sample {

class Sounds {
public:
    static constexpr std::string_view kClick = "sfx_p/click";
    static constexpr std::string_view kCoin = "sfx_p/coin";
    static constexpr std::string_view kReward = "sfx_p/reward";

    // The scheduler whose pool plays the sounds (the game's root TaskHelper); null: silent.
    static void Use(keel::TaskHelper* pool);
    // Plays a clip once on a free pooled source, unless the sound setting is off. A clip that
    // is missing is logged once ("game: no sound CLIP") and skipped.
    static void Play(std::string_view clip, float volume = 1);
    // Mutes every pooled source while the sound setting is off (a sound still ringing stops with
    // the switch) and unmutes them when it is on.
    static void FollowSetting();
};

class ArenaStage {
public:
    static constexpr int kColumns = 12;
    static constexpr int kRows = 10;
    static constexpr int kSparkleCount = 36;
    static constexpr uint32_t kSparkleSeed = 7;

    // Makes the camera, the floor and the sparkle as objects of their own (world space).
    void Build();
    // Keeps the camera on the screen and the floor on the arena's rectangle; every frame.
    void Follow(const keel::engine::UIRect& arena);
    // A burst of sparks at a point of the UI's world space.
    void Sparkle(keel::engine::Vector3 at);
    // Destroys the objects.
    void TearDown();

private:
    keel::engine::Ref<keel::engine::Camera> camera_;
    keel::engine::Ref<keel::engine::TileMap> floor_;
    keel::engine::Ref<keel::engine::ParticleSystem> sparkle_;
};

}  // namespace logic_sample
