/*
 * Plays the game's short sounds and draws the world layer beneath its UI. Sound calls share one
 * task helper, handed in by GameFlow when it starts and cleared when it is destroyed; without it a
 * play request does nothing. The stage is built once, then follows the arena's rectangle as the
 * screen changes, emits sparks on request and is torn down at the end. Build overwrites the
 * stage's references, so tear down before building again.
 */
#include "apps/logic-sample/GameEffects.h"

#include <fmt/format.h>

#include <set>
#include <string>

#include "apps/logic-sample/GameParts.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/AudioSource.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/TileMap.h"
#include "engine/ui/UIRect.h"
#include "shell/frame/TaskHelper.h"
#include "shell/resources/HUResources.h"

namespace logic_sample {

using keel::engine::Log;
using keel::engine::Vector3;

namespace {

keel::engine::Ref<keel::TaskHelper> pool;

// The floor's palette: sprites of the ui_p/floor atlas, by name.
constexpr std::string_view kFloorAtlas = "ui_p/floor";
// The order matters: FloorTile returns indexes into this list, 0 and 1 for the plain stones, 2 for
// the crack, 3 for moss.
constexpr std::string_view kFloorTiles[] = {"stone", "stone2", "cracked", "moss"};

// Which tile a cell shows: mostly the two plain stones in a checker, a crack or moss here and
// there, the same on every run.
int FloorTile(int x, int y) {
    // Multiplied as int before the cast, so x must stay below 30 to avoid overflow; the grid's
    // highest is 11. Cell (0, 0) hashes to 0 and gets the crack; cell (1, 0) gives pick 10, so the
    // checker chooses 1, "stone2".
    const auto h = static_cast<uint32_t>(x * 73856093) ^ static_cast<uint32_t>(y * 19349663);
    const uint32_t pick = (h ^ (h >> 13)) % 16;
    if (pick == 0) return 2;
    if (pick == 1) return 3;
    return (x + y) % 2;
}

}  // namespace

void Sounds::Use(keel::TaskHelper* helper) { pool = helper; }

void Sounds::Play(std::string_view clip, float volume) {
    if (!pool || !Wallet::SoundOn()) return;
    auto audio = keel::HUResources::Load<keel::engine::AudioClip>(clip);
    if (!audio) {
        // Remembers names across calls, so a sound requested repeatedly warns only the first time.
        static std::set<std::string, std::less<>> missing;
        if (missing.emplace(clip).second) Log::Warning(fmt::format("game: no sound {}", clip));
        return;
    }
    keel::engine::AudioSource* source = pool->GetAudioSource();
    source->SetClip(std::move(audio));
    // FollowSetting may have left this pooled source muted.
    source->SetMute(false);
    source->SetVolume(volume);
    source->Play();
}

// Reads the setting itself, so call it after the setting has changed.
void Sounds::FollowSetting() {
    const bool mute = !Wallet::SoundOn();
    for (const auto& source : keel::TaskHelper::sourceList)
        if (source) source->SetMute(mute);
}

void ArenaStage::Build() {
    using keel::engine::SceneObject;
    SceneObject* eye = SceneObject::Create("GameCamera");
    eye->SetTag(std::string(keel::engine::Camera::kMainCameraTag));
    camera_ = eye->AddComponent<keel::engine::Camera>();
    camera_->SetOrthographic(true);

    SceneObject* ground = SceneObject::Create("ArenaFloor");
    floor_ = ground->AddComponent<keel::engine::TileMap>();
    std::vector<std::shared_ptr<keel::engine::Sprite>> tiles;
    const auto cut = keel::HUResources::LoadAssetWithSubAssets<keel::engine::Sprite>(kFloorAtlas);
    // Names drive the outer loop so that tiles land in palette order, whatever order the atlas
    // returns.
    for (std::string_view name : kFloorTiles)
        for (const auto& sprite : cut.value_or(std::vector<std::shared_ptr<keel::engine::Sprite>>{}))
            if (sprite && (sprite->Name() == name || sprite->Name().ends_with("/" + std::string(name))))
                tiles.push_back(sprite);
    // A missing or doubly matched sprite would shift the indexes, so any other count leaves the
    // floor untiled.
    if (tiles.size() == std::size(kFloorTiles)) {
        floor_->SetTiles(std::move(tiles));
        floor_->SetSize(kColumns, kRows);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x) floor_->SetTile(x, y, FloorTile(x, y));
    } else {
        Log::Warning("game: the arena floor's tiles are missing");
    }

    SceneObject* sparks = SceneObject::Create("CoinSparkle");
    sparkle_ = sparks->AddComponent<keel::engine::ParticleSystem>();
    keel::engine::ParticleSystem& p = *sparkle_;
    // World units are pixels here: speeds in pixels a second, sizes in pixels, and gravity
    // (9.81 units/s² times the modifier) a gentle fall of about 120 pixels/s².
    p.SetPlayOnAwake(false);
    p.SetLoop(true);
    p.SetEmissionRate(0);
    // Room for five full bursts of 36 at once (180).
    p.SetMaxParticles(200);
    p.SetStartLifetime({0.5F, 0.9F});
    p.SetStartSpeed({70, 190});
    p.SetStartSize({10, 22});
    p.SetStartColor({1, 0.9F, 0.4F, 1});
    p.SetColorOverLifetime({1, 0.6F, 0.3F, 0});
    p.SetSizeOverLifetime(0.4F);
    p.SetGravityModifier(12);
    p.SetShapeAngle(180);
    // Sparks already in flight stay where they are when Sparkle moves the emitter for the next
    // coin.
    p.SetSimulationSpace(keel::engine::ParticleSimulationSpace::World);
    p.SetRandomSeed(kSparkleSeed);
    p.SetSprite(keel::HUResources::Load<keel::engine::Sprite>("ui_p/glow"));
    // Playing (with no emission of its own) seeds the generator once; every burst draws on.
    p.Play();
}

void ArenaStage::Follow(const keel::engine::UIRect& arena) {
    if (camera_) {
        const auto w = static_cast<float>(camera_->PixelWidth()), h = static_cast<float>(camera_->PixelHeight());
        // Half the height, centred, makes one unit one pixel: a 720 by 1280 screen gives size 640
        // at (360, 640), spanning 0 to 1280 upwards.
        camera_->SetOrthographicSize(h / 2);
        camera_->GetNode().SetPosition({w / 2, h / 2, -10});
    }
    if (floor_) {
        const auto rect = arena.WorldRect();
        floor_->GetNode().SetPosition({rect.x, rect.y, 0});
        // A 600 by 500 rectangle gives cells of 50 by 50.
        floor_->SetCellSize({rect.width / kColumns, rect.height / kRows, 0});
    }
}

void ArenaStage::Sparkle(Vector3 at) {
    if (!sparkle_) return;
    sparkle_->GetNode().SetPosition({at.x, at.y, 0});
    sparkle_->Emit(kSparkleCount);
}

void ArenaStage::TearDown() {
    // Destroys the owning objects, not just the components; parts never built are skipped.
    for (keel::engine::Component* part :
         {static_cast<keel::engine::Component*>(camera_.Get()), static_cast<keel::engine::Component*>(floor_.Get()),
          static_cast<keel::engine::Component*>(sparkle_.Get())})
        if (part != nullptr) keel::engine::Destroy(&part->GetSceneObject());
}

}  // namespace logic_sample
