#include "shell/core/SceneHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SpriteAtlas.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/scene/TileMap.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/TextLabel.h"
#include "support/VectorNear.h"

namespace keel {
namespace {

using namespace engine;
using keel::test::ExpectNear;

class SceneHelpersTest : public ::testing::Test {
protected:
    Player player;
    // "root" with children a (a1, a2), b, c (c1).
    SceneObject* Tree() {
        SceneObject* root = SceneObject::Create("root");
        SceneObject* a = SceneObject::Create("a", root);
        SceneObject::Create("a1", a);
        SceneObject::Create("a2", a);
        SceneObject::Create("b", root);
        SceneObject::Create("c1", SceneObject::Create("c", root));
        return root;
    }
    static std::string Names(const std::vector<Node*>& nodes) {
        std::string names;
        for (const Node* n : nodes) names += (names.empty() ? "" : " ") + n->GetSceneObject().Name();
        return names;
    }
};

TEST_F(SceneHelpersTest, AllChildVisitsDirectChildrenAndAPredicateStopsAtItsFirstFalse) {
    Node& root = Tree()->GetNode();
    std::vector<Node*> seen;
    UtilsExtend::AllChild(root, [&](Node& n) { seen.push_back(&n); });
    EXPECT_EQ(Names(seen), "a b c");
    seen.clear();
    UtilsExtend::AllChild(root, [&](Node& n) {
        seen.push_back(&n);
        return n.GetSceneObject().Name() != "b";
    });
    EXPECT_EQ(Names(seen), "a b");
    UtilsExtend::AllChild(root, UtilsExtend::NodePredicate{});  // an empty function does nothing
    UtilsExtend::AllChild(root, UtilsExtend::NodeAction{});
}

TEST_F(SceneHelpersTest, FindAllChildGoesDepthFirstChildrenBeforeParents) {
    SceneObject* root = Tree();
    std::vector<Node*> seen;
    UtilsExtend::FindAllChild(*root, [&](Node& n) {
        seen.push_back(&n);
        return true;
    });
    EXPECT_EQ(Names(seen), "a1 a2 a b c1 c");

    // A false inside a's children ends only that loop; a false at the top ends the walk.
    seen.clear();
    UtilsExtend::FindAllChild(root->GetNode(), [&](Node& n) {
        seen.push_back(&n);
        return n.GetSceneObject().Name() != "a1" && n.GetSceneObject().Name() != "b";
    });
    EXPECT_EQ(Names(seen), "a1 a b");
}

TEST_F(SceneHelpersTest, CloseAllChildDeactivatesOrDestroysAtTheEndOfTheFrame) {
    Node& root = Tree()->GetNode();
    EXPECT_EQ(UtilsExtend::CloseAllChild(root, false), 3);
    for (const Node* child : root.Children()) EXPECT_FALSE(child->GetSceneObject().ActiveSelf());
    EXPECT_EQ(UtilsExtend::CloseAllChild(root, true), 3);  // destruction waits for the frame's end
    player.Step(0.016F);
    EXPECT_EQ(root.ChildCount(), 0);
}

TEST_F(SceneHelpersTest, SceneRootsAreFoundByNameAndWalkedUntilAWalkEndsOnFalse) {
    Tree();
    SceneObject::Create("empty");
    SceneObject* last = SceneObject::Create("last");
    SceneObject::Create("hidden", last);
    EXPECT_EQ(UtilsExtend::GetRootObjInScene("empty")->Name(), "empty");
    EXPECT_EQ(UtilsExtend::GetRootObjInScene("EMPTY"), nullptr);

    std::vector<Node*> seen;
    UtilsExtend::GetAllChildInScene([&](Node& n) {
        seen.push_back(&n);
        return true;
    });
    EXPECT_EQ(Names(seen), "a1 a2 a b c1 c");  // "empty" has no descendants: the scan ends there

    seen.clear();
    UtilsExtend::GetAllChildInScene([&](Node& n) {
        seen.push_back(&n);
        return n.GetSceneObject().Name() != "c";  // the root's walk ends on false
    });
    EXPECT_EQ(Names(seen), "a1 a2 a b c1 c");
}

TEST_F(SceneHelpersTest, RowsAreReusedInOrderAndNewOnesCopiedFromThePrefab) {
    SceneObject* content = SceneObject::Create("content");
    for (const char* name : {"row0", "row1", "row2"}) SceneObject::Create(name, content);
    SceneObject* prefab = SceneObject::Create("prefab");
    prefab->GetNode().SetLocalPosition({5, 0, 0});
    Node& node = content->GetNode();
    node.SetLocalPosition({100, 0, 0});

    std::vector<std::string> filled;
    const UtilsExtend::NodeAction fill = [&](Node& row) { filled.push_back(row.GetSceneObject().Name()); };
    EXPECT_EQ(UtilsExtend::ReloadViewListWithOldChild(node, 0, prefab->GetNode(), fill), 1);
    EXPECT_TRUE(node.GetChild(0)->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(node.GetChild(1)->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(node.GetChild(2)->GetSceneObject().ActiveSelf());
    EXPECT_EQ(UtilsExtend::ReloadViewListWithOldChild(node, 1, prefab->GetNode(), fill), 2);
    EXPECT_EQ(UtilsExtend::ReloadViewListWithOldChild(node, 2, prefab->GetNode(), fill), 3);
    EXPECT_EQ(UtilsExtend::ReloadViewListWithOldChild(node, 3, prefab->GetNode(), fill), 4);
    EXPECT_EQ(filled, (std::vector<std::string>{"row0", "row1", "row2", "prefab"}));
    ASSERT_EQ(node.ChildCount(), 4);
    ExpectNear(node.GetChild(3)->LocalPosition(), {5, 0, 0});  // placed by its local values

    // A shorter fill leaves the rest deactivated.
    filled.clear();
    UtilsExtend::ReloadViewListWithOldChild(node, 0, fill);
    UtilsExtend::ReloadViewListWithOldChild(node, 1, fill);
    EXPECT_EQ(filled, (std::vector<std::string>{"row0", "row1"}));
    EXPECT_FALSE(node.GetChild(2)->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(node.GetChild(3)->GetSceneObject().ActiveSelf());

    // Without a prefab the first child is copied; an empty content has nothing to copy.
    EXPECT_EQ(UtilsExtend::ReloadViewListWithOldChild(node, 4, nullptr), 5);
    EXPECT_EQ(node.GetChild(4)->GetSceneObject().Name(), "row0");
    Node& bare = SceneObject::Create("bare")->GetNode();
    EXPECT_THROW(UtilsExtend::ReloadViewListWithOldChild(bare, 0, nullptr), std::out_of_range);
}

TEST_F(SceneHelpersTest, TryFindComponentAddsOnlyWhenMissing) {
    SceneObject* object = SceneObject::Create("label");
    auto* label = UtilsExtend::TryFindComponent<TextLabel>(*object);
    EXPECT_EQ(UtilsExtend::TryFindComponent<TextLabel>(object->GetNode()), label);
    EXPECT_EQ(object->GetComponents<TextLabel>().size(), 1U);
    EXPECT_EQ(UtilsExtend::Panelet(*label), nullptr);
}

TEST_F(SceneHelpersTest, OverLayerGivesTheObjectItsOwnSortedCanvas) {
    SceneObject* root = SceneObject::Create("Canvas");
    root->AddComponent<Canvas>();
    SceneObject* popup = SceneObject::Create("popup", root);
    UtilsExtend::OverLayer(popup->GetNode(), 30);
    auto* canvas = popup->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->OverrideSorting());
    EXPECT_EQ(canvas->SortingOrder(), 30);
    EXPECT_NE(popup->GetComponent<GraphicRaycaster>(), nullptr);
    EXPECT_THROW(UtilsExtend::OverLayer(popup->GetNode(), 40), std::logic_error);
    EXPECT_EQ(popup->GetComponents<Canvas>().size(), 1U);
    EXPECT_EQ(popup->GetComponents<GraphicRaycaster>().size(), 1U);
    EXPECT_EQ(canvas->SortingOrder(), 30);
}

TEST_F(SceneHelpersTest, ParticlePlayLengthComesFromTheFirstDirectChildThatHasPlayed) {
    SceneObject* effect = SceneObject::Create("effect");
    EXPECT_EQ(UtilsExtend::GetParticleSystemPlayLongMills(effect->GetNode()), 1000);
    SceneObject* plain = SceneObject::Create("plain", effect);
    auto* idle = SceneObject::Create("idle", effect)->AddComponent<ParticleSystem>();
    idle->SetPlayOnAwake(false);
    idle->Stop();
    auto* deep = SceneObject::Create("deep", plain)->AddComponent<ParticleSystem>();
    auto* sparks = SceneObject::Create("sparks", effect)->AddComponent<ParticleSystem>();
    EXPECT_EQ(UtilsExtend::GetParticleSystemPlayLongMills(effect->GetNode()), 1000);  // nothing has run yet
    player.Step(0.25F);
    ASSERT_GT(deep->Time(), 0);  // a grandchild: not looked at
    EXPECT_FLOAT_EQ(sparks->Time(), 0.25F);
    EXPECT_EQ(UtilsExtend::GetParticleSystemPlayLongMills(effect->GetNode()), 250);
}

TEST_F(SceneHelpersTest, FillAmountTilesTheSpriteOverAPartOfItsWidth) {
    SceneObject* object = SceneObject::Create("bar");
    object->GetNode().SetLocalScale({3, 3, 1});
    auto* render = object->AddComponent<SpriteRenderer>();
    UtilsExtend::FillAmount(*render, 0.5F);  // no sprite: nothing changes
    EXPECT_EQ(render->DrawMode(), SpriteDrawMode::Simple);
    EXPECT_EQ(object->GetNode().LocalScale(), Vector3(3, 3, 1));

    render->SetSprite(std::make_shared<Sprite>("bar", nullptr, Rect(0, 0, 300, 50), Vector2(0, 0.5F), 50));
    struct Case {
        float val, width;
    };
    const Case cases[] = {{0.5F, 1.5F}, {1, 3}, {2, 3}, {0, 1e-7F}, {-1, 1e-7F}};
    for (const Case& c : cases) {
        UtilsExtend::FillAmount(*render, c.val);
        EXPECT_EQ(render->DrawMode(), SpriteDrawMode::Tiled);
        EXPECT_EQ(render->TileMode(), SpriteTileMode::Continuous);
        EXPECT_FLOAT_EQ(render->Size().x, c.width) << c.val;
        EXPECT_FLOAT_EQ(render->Size().y, 0.5F);  // 100 pixels a unit, whatever the sprite says
    }
    EXPECT_EQ(object->GetNode().LocalScale(), Vector3(1, 1, 1));

    // Already tiled: the scale and tile mode are left alone.
    render->SetTileMode(SpriteTileMode::Adaptive);
    object->GetNode().SetLocalScale({2, 2, 1});
    UtilsExtend::FillAmount(*render, 0.5F);
    EXPECT_EQ(render->TileMode(), SpriteTileMode::Adaptive);
    EXPECT_EQ(object->GetNode().LocalScale(), Vector3(2, 2, 1));
}

TEST_F(SceneHelpersTest, AlphaKeepsTheLabelsColour) {
    auto* label = SceneObject::Create("label")->AddComponent<TextLabel>();
    label->SetColor({0.2F, 0.4F, 0.6F, 1});
    UtilsExtend::Alpha(*label, 0.25F);
    EXPECT_EQ(label->GetColor(), Color(0.2F, 0.4F, 0.6F, 0.25F));
}

TEST_F(SceneHelpersTest, AllSpriteHasASlotPerAtlasSprite) {
    auto sprite = [](const char* name) { return std::make_shared<Sprite>(name, nullptr, Rect(0, 0, 4, 4), Vector2()); };
    const SpriteAtlas atlas("ui_p/atlas", {sprite("a"), sprite("b"), sprite("a")});
    const auto all = UtilsExtend::AllSprite(atlas, "");
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[1]->Name(), "b");
    const auto named = UtilsExtend::AllSprite(atlas, "a");
    ASSERT_EQ(named.size(), 3U);
    EXPECT_EQ(named[0]->Name(), "a");
    EXPECT_EQ(named[1]->Name(), "a");
    EXPECT_EQ(named[2], nullptr);
}

TEST_F(SceneHelpersTest, CellCentresComeFromTheTileMap) {
    SceneObject* grid = SceneObject::Create("grid");
    grid->GetNode().SetPosition({1, 1, 0});
    auto* map = grid->AddComponent<TileMap>();
    map->SetCellSize({2, 2, 0});
    ExpectNear(UtilsExtend::GetCellCenterWorld(*map, 2, -1, 0), {6, 0, 0});
}

TEST(SceneHelpersGeometry, AngleByVectorTurnsAboutZOnly) {
    struct Case {
        Vector2 from, to;
        float degrees;
    };
    const Case cases[] = {{{0, 0}, {1, 0}, 0}, {{1, 1}, {1, 3}, 90}, {{0, 0}, {-1, -1}, 225}, {{2, 0}, {1, 0}, 180}};
    for (const Case& c : cases) {
        const Vector3 euler = UtilsExtend::AngleByVector(c.from, c.to).EulerAngles();
        EXPECT_NEAR(euler.x, 0, 1e-3F);
        EXPECT_NEAR(euler.y, 0, 1e-3F);
        EXPECT_NEAR(euler.z, c.degrees, 1e-3F);
    }
}

TEST(SceneHelpersGeometry, EightRoundListsTheNeighboursInItsFixedOrder) {
    const std::vector<Vector2Int> expected{{0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}, {-1, 1}, {-1, -1}, {-1, 0}};
    EXPECT_EQ(UtilsExtend::EightRound(Vector2Int{0, 0}, 1), expected);
    const std::vector<Vector2> wide{{5, 0}, {5, 4}, {7, 0}, {7, 2}, {7, 4}, {3, 4}, {3, 0}, {3, 2}};
    EXPECT_EQ(UtilsExtend::EightRound(Vector2{5, 2}, 2), wide);
}

TEST(SceneHelpersValues, VectorEqualityIgnoresE) {
    EXPECT_EQ((Vector{1, 2, 3, 4, 5}), (Vector{1, 2, 3, 4, 99}));
    EXPECT_NE((Vector{1, 2, 3, 4, 5}), (Vector{1, 2, 3, 5, 5}));
    EXPECT_EQ((Vector{0, 0, 0, 0, 7}), Vector::defaultVal);
    EXPECT_EQ((VectorDot{0.5F, 1, 2, 3, 4}), (VectorDot{0.5F, 1, 2, 3, -4}));
    EXPECT_NE((VectorDot{0.5F, 1, 2, 3, 4}), (VectorDot{0.5000001F, 1, 2, 3, 4}));
    EXPECT_EQ(VectorDot::defaultVal, VectorDot{});
}

struct Animal {
    virtual ~Animal() = default;
};
struct Cat : Animal {};
struct Dog : Animal {};

TEST(SceneHelpersCollections, CountCutConvertAndLookUp) {
    const std::map<int, std::string> names{{1, "one"}, {2, "two"}};
    EXPECT_EQ(UtilsExtend::Count(names), 2);
    EXPECT_EQ(UtilsExtend::Count(std::vector<int>{}), 0);

    const std::vector<int> numbers{0, 1, 2, 3, 4};
    EXPECT_EQ(UtilsExtend::CutArray(numbers, 1, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(UtilsExtend::CutArray(numbers, 5, 0), std::vector<int>{});
    EXPECT_THROW(UtilsExtend::CutArray(numbers, 3, 3), std::out_of_range);
    EXPECT_THROW(UtilsExtend::CutArray(numbers, 1, -1), std::out_of_range);

    Cat cat;
    Dog dog;
    const std::vector<Animal*> animals{&cat, nullptr, &cat};
    const auto cats = UtilsExtend::ToTypeList<Animal*, Cat*>(animals);
    EXPECT_EQ(cats, (std::vector<Cat*>{&cat, nullptr, &cat}));
    const std::vector<Animal*> mixed{&cat, &dog};
    EXPECT_THROW((UtilsExtend::ToTypeList<Animal*, Cat*>(mixed)), std::bad_cast);
    EXPECT_EQ((UtilsExtend::ToTypeList<int, double>(numbers)).back(), 4.0);

    EXPECT_EQ(UtilsExtend::GetValue(names, 2), "two");
    EXPECT_EQ(UtilsExtend::GetValue(names, 3), "");
    const std::unordered_map<std::string, int> scores{{"a", 5}};
    EXPECT_EQ(UtilsExtend::GetValue(scores, "b"), 0);
    const std::function<void()> noop = UtilsExtend::empty;
    noop();
}

}  // namespace
}  // namespace keel
