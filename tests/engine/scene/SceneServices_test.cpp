/*
 * Tests several scene components and services: tile map geometry, sprite atlas lookup, device
 * values and templates that carry component fields. The template tests turn JSON into a stored
 * template, instantiate it, and read the fields back from the live components. ExpectLevel holds
 * the checks for the shared kLevel text, so an object built from the template and a copy of that
 * object face the same demands. The device overrides are set through static calls and are put back
 * at the end of their test.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/AudioSource.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/DeviceInfo.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SphereCollider.h"
#include "engine/scene/SpriteAtlas.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/scene/TileMap.h"
#include "support/LogCapture.h"
#include "support/VectorNear.h"

namespace keel::engine {
namespace {

using keel::test::ExpectNear;

TEST(TileMapGeometry, CellCentresFollowCellSizeOriginAndNode) {
    Player player;
    SceneObject* object = SceneObject::Create("Grid");
    auto* map = object->AddComponent<TileMap>();
    // The defaults are cells of 1 by 1 with the origin at 0, and the centre lies half a cell in.
    ExpectNear(map->GetCellCenterWorld({0, 0, 0}), {0.5F, 0.5F, 0});
    map->SetCellSize({2, 1, 0});
    map->SetOrigin({-4, -3, 0});
    object->GetNode().SetPosition({10, 0, 1});
    struct Case {
        TileCell cell;
        Vector3 center;
    };
    // On each axis the centre is node + origin + (cell + 0.5) * size. For cell 3 on x that is 10 -
    // 4 + 3.5 * 2 = 13. The cell size on z is 0, so the third row's z of 5 adds nothing and the
    // centre stays at the node's depth of 1.
    const Case cases[] = {{{0, 0, 0}, {7, -2.5F, 1}}, {{3, 2, 0}, {13, -0.5F, 1}}, {{-1, -1, 5}, {5, -3.5F, 1}}};
    for (const Case& c : cases) {
        ExpectNear(map->GetCellCenterWorld(c.cell), c.center);
        // Going back from a centre must give the same x and y, also for negative cells. The z
        // index is not compared, because a cell depth of 0 leaves no trace of it in the position.
        const TileCell back = map->WorldToCell(c.center);
        EXPECT_EQ(back.x, c.cell.x);
        EXPECT_EQ(back.y, c.cell.y);
    }
    // The node's scale applies to the origin as well as to the cells: the local centre (-3, -2.5)
    // shrinks to (-1.5, -1.25) before the node's position is added.
    object->GetNode().SetLocalScale({0.5F, 0.5F, 1});
    ExpectNear(map->GetCellCenterWorld({0, 0, 0}), {8.5F, -1.25F, 1});
}

TEST(SpriteAtlasLookup, FindsSpritesByNameAndFillsArrays) {
    auto sprite = [](const char* name) {
        return std::make_shared<Sprite>(name, nullptr, Rect(0, 0, 8, 8), Vector2(0.5F, 0.5F));
    };
    // The repeated name is deliberate input: both coins count as sprites and both are found by the
    // filtered lookup.
    const SpriteAtlas atlas("ui_p/icons", {sprite("coin"), sprite("gem"), sprite("coin")});
    EXPECT_EQ(atlas.SpriteCount(), 3);
    EXPECT_EQ(atlas.GetSprite("gem")->Name(), "gem");
    EXPECT_EQ(atlas.GetSprite("star"), nullptr);

    std::array<std::shared_ptr<Sprite>, 3> all;
    // The return value is the number of entries written, in the atlas's order.
    EXPECT_EQ(atlas.GetSprites(all), 3);
    EXPECT_EQ(all[1]->Name(), "gem");
    std::array<std::shared_ptr<Sprite>, 3> coins;
    EXPECT_EQ(atlas.GetSprites(coins, "coin"), 2);
    EXPECT_EQ(coins[1]->Name(), "coin");
    // Entries past the returned count keep what the caller had there, here the null pointers they
    // started with.
    EXPECT_EQ(coins[2], nullptr);
    std::array<std::shared_ptr<Sprite>, 1> one;
    // The array's size bounds the copy: one of the three sprites is written.
    EXPECT_EQ(atlas.GetSprites(one), 1);
}

TEST(DeviceInformation, HostValuesUnlessOverridden) {
    EXPECT_GE(DeviceInfo::ProcessorCount(), 1);
    EXPECT_GT(DeviceInfo::SystemMemorySize(), 64);
    // Without an override this is 0, unlike the processor count and system memory, which fall back
    // to values read from the host.
    EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 0);
    DeviceInfo::SetProcessorCount(8);
    DeviceInfo::SetSystemMemorySize(8000);
    DeviceInfo::SetGraphicsMemorySize(5999);
    DeviceInfo::SetGraphicsDeviceVendorID(0x8086);
    EXPECT_EQ(DeviceInfo::ProcessorCount(), 8);
    EXPECT_EQ(DeviceInfo::SystemMemorySize(), 8000);
    EXPECT_EQ(DeviceInfo::GraphicsMemorySize(), 5999);
    // 0x8086 in decimal, returned as a plain number.
    EXPECT_EQ(DeviceInfo::GraphicsDeviceVendorID(), 32902);
    // An empty optional removes the override and brings the host value back. The graphics values
    // are reset with 0 instead.
    DeviceInfo::SetProcessorCount(std::nullopt);
    DeviceInfo::SetSystemMemorySize(std::nullopt);
    DeviceInfo::SetGraphicsMemorySize(0);
    DeviceInfo::SetGraphicsDeviceVendorID(0);
    EXPECT_EQ(DeviceInfo::ProcessorCount(), DeviceInfo::HostProcessorCount());
    EXPECT_EQ(DeviceInfo::SystemMemorySize(), DeviceInfo::HostSystemMemorySize());
}

// The enum fields are stored as numbers: drawMode 2 is read back as Tiled and tileMode 1 as
// Adaptive. The values here and those in ExpectLevel must be changed together.
constexpr const char* kLevel = R"({
  "name": "Level",
  "children": [
    {"name": "hero", "tag": "Player", "components": [
      {"type": "SpriteRenderer", "fields": {"color": [1, 0, 0, 0.5], "drawMode": 2, "tileMode": 1, "size": [3, 2]}},
      {"type": "SphereCollider", "fields": {"center": [0, 1, 0], "radius": 2}},
      {"type": "AudioSource", "fields": {"loop": true, "playOnAwake": false, "volume": 0.25, "pitch": 1.5}}]},
    {"name": "ground", "components": [
      {"type": "BoxCollider", "fields": {"center": [0, -1, 0], "size": [20, 2, 20]}},
      {"type": "TileMap", "fields": {"cellSize": [2, 2, 0], "origin": [1, 1, 0], "tileAnchor": [0, 0, 0]}}]},
    {"name": "sparks", "components": [
      {"type": "ParticleSystem", "fields": {"duration": 2.5, "loop": false, "simulationSpeed": 2}}]}]
})";

// A failed ASSERT leaves this function but not the calling test. It guards the lines below it from
// using a null component, and the caller carries on with its next statement.
void ExpectLevel(SceneObject& root) {
    auto* renderer = root.GetNode().Find("hero")->GetSceneObject().GetComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetColor(), Color(1, 0, 0, 0.5F));
    EXPECT_EQ(renderer->DrawMode(), SpriteDrawMode::Tiled);
    EXPECT_EQ(renderer->TileMode(), SpriteTileMode::Adaptive);
    EXPECT_EQ(renderer->Size(), Vector2(3, 2));
    auto* sphere = root.GetNode().Find("hero")->GetSceneObject().GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->Center(), Vector3(0, 1, 0));
    EXPECT_EQ(sphere->Radius(), 2);
    auto* audio = root.GetNode().Find("hero")->GetSceneObject().GetComponent<AudioSource>();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->Loop());
    EXPECT_FALSE(audio->PlayOnAwake());
    EXPECT_EQ(audio->Volume(), 0.25F);
    EXPECT_EQ(audio->Pitch(), 1.5F);
    auto* box = root.GetNode().Find("ground")->GetSceneObject().GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Size(), Vector3(20, 2, 20));
    auto* map = root.GetNode().Find("ground")->GetSceneObject().GetComponent<TileMap>();
    ASSERT_NE(map, nullptr);
    // With the anchor at 0 the result is the cell's corner, 1 + 1 * 2 = 3. An anchor of half a
    // cell would give 4, so this one check covers origin, cell size and anchor.
    EXPECT_EQ(map->GetCellCenterLocal({1, 1, 0}), Vector3(3, 3, 0));
    auto* sparks = root.GetNode().Find("sparks")->GetSceneObject().GetComponent<ParticleSystem>();
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->Duration(), 2.5F);
    EXPECT_FALSE(sparks->Loop());
    EXPECT_EQ(sparks->SimulationSpeed(), 2);
    // The JSON does not mention playOnAwake for this system, so it starts by itself once built.
    EXPECT_TRUE(sparks->IsPlaying());
}

TEST(SceneTemplates, ComponentsAreBuiltAndCopiedWithTheirFields) {
    Player player;
    const auto level = Template::FromJsonText("prefab_p/level", kLevel);
    SceneObject* root = Instantiate(*level);
    ExpectLevel(*root);
    // The second copy is made from the live object rather than the template, so the fields have to
    // survive being read back out of the components.
    ExpectLevel(*Instantiate(*root));
}

TEST(SceneTemplates, CopiesKeepTheirSpriteAndClip) {
    Player player;
    auto sprite = std::make_shared<Sprite>("ui_p/hero", nullptr, Rect(0, 0, 64, 64), Vector2(0.5F, 0.5F));
    // These bytes are no valid sound file; the test compares which clip is held and does not play
    // it.
    auto clip = std::make_shared<AudioClip>("sound_p/step", std::vector<uint8_t>{1, 2, 3});
    SceneObject* original = SceneObject::Create("hero");
    original->AddComponent<SpriteRenderer>()->SetSprite(sprite);
    original->AddComponent<AudioSource>()->SetClip(clip);
    SceneObject* copy = Instantiate(*original);
    // Comparing shared pointers shows that the copy holds the same sprite object, not an equal
    // one.
    EXPECT_EQ(copy->GetComponent<SpriteRenderer>()->GetSprite(), sprite);
    EXPECT_EQ(copy->GetComponent<AudioSource>()->Clip(), clip);

    // A template naming a sprite nobody holds keeps the name for whoever loads it.
    const auto stored = Template::FromJsonText("prefab_p/ghost", R"({"name": "ghost", "components": [
        {"type": "SpriteRenderer", "fields": {"sprite": "ui_p/ghost"}}]})");
    auto* ghost = Instantiate(*stored)->GetComponent<SpriteRenderer>();
    // The reference stays unresolved without failing the instantiation: the pointer is null while
    // the name is still readable.
    EXPECT_EQ(ghost->GetSprite(), nullptr);
    EXPECT_EQ(ghost->SpriteName(), "ui_p/ghost");
}

TEST(SceneTemplates, AValueOfTheWrongFormIsReportedAndTheRestKeepsDefaults) {
    Player player;
    // The capture must exist before Instantiate, since the fields are applied, and their errors
    // logged, at that point.
    keel::test::LogCapture log;
    const auto stored = Template::FromJsonText("prefab_p/bad", R"({"name": "bad", "components": [
        {"type": "SpriteRenderer", "fields": {"drawMode": 3}},
        {"type": "BoxCollider", "fields": {"size": [1, 2]}}]})");
    // Both components are still created although their fields are refused, and the failure of the
    // first does not keep the second from being tried.
    SceneObject* object = Instantiate(*stored);
    EXPECT_EQ(object->GetComponent<SpriteRenderer>()->DrawMode(), SpriteDrawMode::Simple);
    EXPECT_EQ(object->GetComponent<BoxCollider>()->Size(), Vector3(1, 1, 1));
    // The whole list is compared, so one error per bad component is expected and no others. The
    // path in each message is the template's name followed by the object's, hence "bad" twice.
    EXPECT_EQ(
        log->Lines(LogLevel::Error),
        (std::vector<std::string>{
            "template prefab_p/bad/bad: fields of SpriteRenderer not taken: SpriteRenderer.drawMode must be 0 to 2",
            "template prefab_p/bad/bad: fields of BoxCollider not taken: BoxCollider.size must be three numbers"}));
}

}  // namespace
}  // namespace keel::engine
