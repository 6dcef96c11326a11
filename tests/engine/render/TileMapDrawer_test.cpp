// Tile maps drawn through the main camera from their atlas, culled to the view.
#include "engine/render/TileMapDrawer.h"

#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "SceneFixture.h"

namespace keel::engine {
namespace {

TEST_F(SceneDrawers, ATileMapShowsItsCellsFromTheAtlas) {
    TileMap* map = Map(10, 8);
    map->GetNode().SetPosition({-4.5F, -2.5F, 0});  // cell (0, 0) from 4.5 left, 2.5 down
    map->SetTile(3, 3, TileMap::kEmpty);
    const Bitmap frame = Render();
    // Cell (1, 0) is grass: device pixels x 20..59, y 180..219 (from the top); below it the
    // background.
    const uint8_t* grass = frame.Pixel(40, 200);
    EXPECT_GT(grass[1], 150);
    EXPECT_LT(grass[2], 100);
    EXPECT_LT(frame.Pixel(40, 230)[1], 40);
    test::ExpectMatchesGolden(frame, "tilemap");
}

TEST_F(SceneDrawers, OnlyTheCellsInViewAreDrawnWhateverTheMapsSize) {
    // The view is 8 × 6 units; one-unit cells: at most 9 × 7 cells meet it, however large the map.
    for (const int side : {100, 1000}) {
        TileMap* map = Map(side, side);
        map->GetNode().SetPosition({-50.25F, -50.25F, 0});
        const TileRange r = VisibleCells(*map, *camera);
        EXPECT_EQ(r.x1 - r.x0 + 1, 9) << side;
        EXPECT_EQ(r.y1 - r.y0 + 1, 7) << side;
        EXPECT_EQ(r.x0, 46);
        device->BeginFrame(Color::Black());
        EXPECT_EQ(DrawTileMaps(*device, *camera).cells, 63U);
        map->GetSceneObject().SetActive(false);
    }
    // A map wholly out of view draws nothing; one at the view's edge draws its part.
    TileMap* map = Map(4, 4);
    map->GetNode().SetPosition({10, 0, 0});
    EXPECT_EQ(DrawTileMaps(*device, *camera).cells, 0U);
    map->GetNode().SetPosition({3.5F, -2, 0});
    EXPECT_EQ(DrawTileMaps(*device, *camera).cells, 4U) << "the first column of four cells";
}

TEST_F(SceneDrawers, RotatedMapsAndPerspectiveViewsAreDrawnAsTriangles) {
    // A map turned 45 degrees: its cells are no longer upright on the device.
    TileMap* turned = Map(6, 6);
    turned->GetNode().SetLocalEulerAngles({0, 0, 45});
    Bitmap frame = Render();
    // Its lowest corner is at the origin, the middle of the frame (device y grows downwards); the
    // cell there is water.
    EXPECT_GT(frame.Pixel(160, 110)[2], 150) << "inside the first cell, just above the map's corner";
    EXPECT_LT(frame.Pixel(160, 125)[2], 60) << "the background below the map's lowest corner";
    EXPECT_LT(frame.Pixel(148, 117)[2], 60) << "the background beside the corner, outside the turned cell";
    turned->GetSceneObject().SetActive(false);

    // A perspective camera 10 units away with a 60-degree view: a 4 × 4 map centred on it.
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60);
    TileMap* map = Map(4, 4);
    map->GetNode().SetPosition({-2, -2, 0});
    frame = Render();
    EXPECT_GT(frame.Pixel(kSceneWidth / 2 + 5, kSceneHeight / 2 + 5)[1], 80) << "the map in the middle";
    EXPECT_LT(frame.Pixel(5, 5)[1], 40) << "the corner of the view, beyond the map";
    EXPECT_EQ(DrawTileMaps(*device, *camera).cells, 16U);
}

}  // namespace
}  // namespace keel::engine
