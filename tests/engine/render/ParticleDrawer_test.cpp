// Particle systems drawn through the main camera, the same for the same seed.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "SceneFixture.h"
#include "engine/scene/ParticleSystem.h"

namespace keel::engine {
namespace {

// Builds a system at the bottom of the view that throws particles upwards. The seed is the one
// setting the callers vary, so two fountains with equal seeds and sprites must behave alike.
ParticleSystem* Fountain(uint32_t seed, const std::shared_ptr<Texture>& dot) {
    auto* object = SceneObject::Create("fountain");
    // Kept inactive until the last setter has run, so the system does not start with half of its
    // settings.
    object->SetActive(false);
    object->GetNode().SetPosition({0, -2.5F, 0});
    auto* system = object->AddComponent<ParticleSystem>();
    system->SetRandomSeed(seed);
    system->SetEmissionRate(60);
    system->SetStartLifetime({1.2F, 1.6F});
    system->SetStartSpeed({4, 6});
    system->SetStartSize({0.2F, 0.4F});
    system->SetStartColor(Color(1, 0.8F, 0.2F, 1));
    system->SetColorOverLifetime(Color(1, 0.3F, 0.3F, 0));
    system->SetSizeOverLifetime(2);
    system->SetGravityModifier(0.6F);
    system->SetShapeAngle(30);
    // The 8 x 8 texture at 8 pixels a unit makes a sprite one unit square. Without a texture the
    // system is left with no sprite.
    if (dot) system->SetSprite(std::make_shared<Sprite>("dot", dot, Rect(0, 0, 8, 8), Vector2(0.5F, 0.5F), 8.0F));
    object->SetActive(true);
    return system;
}

TEST_F(SceneDrawers, ParticlesAreDrawnTheSameForTheSameSeed) {
    const auto dot = Dot();
    ParticleSystem* system = Fountain(42, dot);
    // 60 steps of 0.02 s are 1.2 s, in which a rate of 60 a second gives about 72 particles. The
    // shortest lifetime is also 1.2 s, so well over 50 should still be alive.
    const Bitmap frame = Render(60);
    EXPECT_GT(system->ParticleCount(), 50U);
    test::ExpectMatchesGolden(frame, "particles");

    // Again from the start with the same seed: the same pixels; another seed: others.
    system->GetSceneObject().SetActive(false);
    ParticleSystem* again = Fountain(42, dot);
    EXPECT_EQ(Render(60).rgba, frame.rgba);
    // Switched off so that the next frame shows the particles of seed 43 alone.
    again->GetSceneObject().SetActive(false);
    Fountain(43, dot);
    EXPECT_NE(Render(60).rgba, frame.rgba);
}

TEST_F(SceneDrawers, UntexturedParticlesAreSquaresOfTheirColourInFrontOfTheMap) {
    TileMap* map = Map(10, 8);
    // Puts cell (4, 2) exactly behind the spark at the origin, and the grass cell (3, 2) around
    // device pixel (120, 120), which is sampled last.
    map->GetNode().SetPosition({-4.5F, -2.5F, 0});
    auto* object = SceneObject::Create("spark");
    object->SetActive(false);
    auto* system = object->AddComponent<ParticleSystem>();
    // With no emission of its own and no start speed, the system shows the one particle from Emit,
    // resting at the origin.
    system->SetEmissionRate(0);
    system->SetStartSpeed({0, 0});
    system->SetStartSize({1, 1});
    system->SetStartColor(Color(1, 0, 0, 1));
    object->SetActive(true);
    system->Emit(1);
    const Bitmap frame = Render();
    // A one-unit square at the centre: 40 × 40 pixels of red.
    for (const auto& [x, y] : {std::pair{160, 120}, std::pair{141, 101}, std::pair{178, 138}}) {
        // The square covers x 140 to 179 and y 100 to 139, so the second and third samples lie one
        // pixel inside opposite corners.
        const uint8_t* p = frame.Pixel(x, y);
        EXPECT_GT(p[0], 240) << x << "," << y;
        EXPECT_LT(p[1], 20) << x << "," << y;
    }
    EXPECT_GT(frame.Pixel(120, 120)[1], 80) << "the map beside it";
}

TEST_F(SceneDrawers, ThroughAPerspectiveCameraParticlesAreTriangles) {
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60);
    auto* object = SceneObject::Create("spark");
    object->SetActive(false);
    auto* system = object->AddComponent<ParticleSystem>();
    system->SetEmissionRate(0);
    system->SetStartSpeed({0, 0});
    system->SetStartSize({2, 2});
    system->SetStartColor(Color(0, 0, 1, 1));
    object->SetActive(true);
    system->Emit(1);
    const Bitmap frame = Render();
    // Two units at 10 units' distance under a 60-degree view of 240 pixels: about 42 pixels.
    EXPECT_GT(frame.Pixel(kSceneWidth / 2 + 18, kSceneHeight / 2)[2], 240);
    // At that depth a unit is about 20.8 pixels, so the square reaches about 21 pixels from the
    // centre: 18 is inside it, 24 outside.
    EXPECT_LT(frame.Pixel(kSceneWidth / 2 + 24, kSceneHeight / 2)[2], 60);
}

}  // namespace
}  // namespace keel::engine
