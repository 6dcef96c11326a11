/*
 * Gives the drawing tests a small world with known pixel positions. The fixture sets the screen
 * size, creates the main camera and owns the player, the off-screen device and the renderer. A
 * test adds objects, calls Render to step the player and draw, and inspects the returned bitmap.
 * The textures are painted in code, so expected colours can be read off here.
 */
#pragma once
// The scene drawers' tests: a 320 x 240 off-screen frame through an orthographic main camera
// (40 pixels a unit, the origin in the middle), a two-tile atlas and a particle sprite.
#include <gtest/gtest.h>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/TileMap.h"

namespace keel::engine {

inline constexpr int kSceneWidth = 320;
inline constexpr int kSceneHeight = 240;

// A 32 x 16 atlas of two tiles: grass (green, a dark rim) and water (blue, a light dot).
inline std::shared_ptr<Texture> Atlas() {
    Bitmap b(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = b.Pixel(x, y);
            // The column within the tile, so that one rim test and one dot test serve both halves
            // of the atlas.
            const int lx = x % 16;
            const bool rim = lx == 0 || y == 0 || lx == 15 || y == 15;
            const bool dot = lx >= 6 && lx < 10 && y >= 6 && y < 10;
            if (x < 16) {
                p[0] = 40, p[1] = rim ? 90 : 170, p[2] = 50;
            } else {
                p[0] = dot ? 220 : 30, p[1] = dot ? 230 : 80, p[2] = dot ? 255 : 200;
            }
            p[3] = 255;
        }
    return Texture::FromPng("atlas", EncodePng(b));
}

// A soft white disc for particles.
inline std::shared_ptr<Texture> Dot() {
    Bitmap b(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = b.Pixel(x, y);
            // Distance from the middle of the 8 x 8 grid, which lies between pixels 3 and 4.
            const float dx = static_cast<float>(x) - 3.5F, dy = static_cast<float>(y) - 3.5F;
            p[0] = p[1] = p[2] = 255;
            // 12.25 is 3.5 squared. Pixel (1, 2) gives 6.25 + 2.25 = 8.5 and is opaque; (0, 3)
            // gives 12.25 + 0.25 = 12.5 and is clear, so the outermost rows and columns stay
            // transparent.
            p[3] = dx * dx + dy * dy <= 12.25F ? 255 : 0;
        }
    return Texture::FromPng("dot", EncodePng(b));
}

class SceneDrawers : public ::testing::Test {
protected:
    SceneDrawers() {
        Screen::SetResolution(kSceneWidth, kSceneHeight);
        auto* object = SceneObject::Create("Main Camera");
        object->SetTag(std::string(Camera::kMainCameraTag));
        object->GetNode().SetPosition({0, 0, -10});
        camera = object->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(3);  // 40 pixels a unit
    }
    // The resolution is static and outlives the fixture, so it is put back for the tests that
    // follow.
    ~SceneDrawers() override { Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight); }

    TileMap* Map(int width, int height) {
        const auto atlas = Atlas();
        auto* map = SceneObject::Create("map")->AddComponent<TileMap>();
        map->SetTiles(
            {std::make_shared<Sprite>("atlas/grass", atlas, Rect(0, 0, 16, 16), Vector2(0.5F, 0.5F), 16.0F),
             std::make_shared<Sprite>("atlas/water", atlas, Rect(16, 0, 16, 16), Vector2(0.5F, 0.5F), 16.0F)});
        map->SetSize(width, height);
        // A fixed pattern, so that tests can tell what a cell holds: (0, 0) gives 0 and is water,
        // (1, 0) gives 7 % 5 = 2 and is grass.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) map->SetTile(x, y, (x * 7 + y * 3) % 5 == 0 ? 1 : 0);
        return map;
    }

    Bitmap Render(int frames = 1) {
        for (int i = 0; i < frames; ++i) player.Step(0.02F);
        // However many steps are run, one frame is drawn, showing the state after the last of
        // them.
        renderer.DrawFrame(*device, Color(0.1F, 0.1F, 0.12F, 1));
        return device->ReadPixels();
    }

    // Declared first, so it exists before the constructor body creates objects and is destroyed
    // after the device and the renderer.
    Player player;
    std::unique_ptr<RenderDevice> device = RenderDevice::Offscreen(kSceneWidth, kSceneHeight);
    UiRenderer renderer;
    Camera* camera = nullptr;
};

}  // namespace keel::engine
