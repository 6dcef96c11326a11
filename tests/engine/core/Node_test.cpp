/*
 * Checks how nodes combine position, rotation and scale through their parents, and how
 * re-parenting, path lookup and sibling reordering behave. Each test builds a small hierarchy
 * through the fixture's Make, then compares vectors within 1e-4 or compares node addresses and
 * indices.
 */
#include "engine/core/Node.h"

#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4F);
    EXPECT_NEAR(actual.y, expected.y, 1e-4F);
    EXPECT_NEAR(actual.z, expected.z, 1e-4F);
}

class NodeTest : public ::testing::Test {
protected:
    Player player;
    Node& Make(const char* name, Node* parent = nullptr) {
        return SceneObject::Create(name, parent != nullptr ? &parent->GetSceneObject() : nullptr)->GetNode();
    }
};

TEST_F(NodeTest, WorldValuesComposeThroughParents) {
    Node& parent = Make("parent");
    parent.SetLocalPosition({10, 0, 0});
    parent.SetLocalEulerAngles({0, 0, 90});
    parent.SetLocalScale({2, 2, 2});
    Node& child = Make("child", &parent);
    child.SetLocalPosition({1, 0, 0});
    // The child's (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0), then
    // moved by the parent's (10, 0, 0).
    ExpectNear(child.Position(), {10, 2, 0});
    ExpectNear(child.LossyScale(), {2, 2, 2});
    child.SetPosition({10, 4, 0});
    // The inverse path: (10, 4, 0) less the parent's position is (0, 4, 0), turned back to (4, 0,
    // 0) and halved.
    ExpectNear(child.LocalPosition(), {2, 0, 0});
}

TEST_F(NodeTest, SetParentKeepsWorldOrLocalValues) {
    Node& a = Make("a");
    a.SetLocalPosition({5, 5, 0});
    a.SetLocalScale({2, 2, 2});
    Node& keep = Make("keep");
    keep.SetLocalPosition({1, 1, 0});
    Node& local = Make("local");
    local.SetLocalPosition({1, 1, 0});

    keep.SetParent(&a, true);
    ExpectNear(keep.Position(), {1, 1, 0});
    // Keeping the world position under a parent at 5 with scale 2 gives (1 - 5) / 2 = -2 on x and
    // y.
    ExpectNear(keep.LocalPosition(), {-2, -2, 0});
    ExpectNear(keep.LossyScale(), {1, 1, 1});

    local.SetParent(&a, false);
    ExpectNear(local.LocalPosition(), {1, 1, 0});
    // Keeping local values instead lets the world position jump to 5 + 2 * 1 = 7.
    ExpectNear(local.Position(), {7, 7, 0});

    keep.SetParent(nullptr, true);
    ExpectNear(keep.LocalPosition(), {1, 1, 0});
    EXPECT_EQ(keep.Parent(), nullptr);
    EXPECT_EQ(a.ChildCount(), 1);
}

TEST_F(NodeTest, RefusesToParentUnderItsOwnDescendant) {
    Node& a = Make("a");
    Node& b = Make("b", &a);
    // Accepting this would close a cycle, so the call must leave both links unchanged.
    a.SetParent(&b);
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &a);
}

TEST_F(NodeTest, FindsDescendantsByPath) {
    Node& root = Make("root");
    Node& downloader = Make("pgsDownloader", &root);
    Node& val = Make("val", &downloader);
    Make("txtProgress", &downloader);
    struct Case {
        const char* path;
        Node* expected;
    };
    // Paths start at root's direct children, so the grandchild "val" is not found by its bare
    // name.
    const Case cases[] = {
        {"pgsDownloader/val", &val},
        {"pgsDownloader", &downloader},
        {"val", nullptr},
        {"pgsDownloader/none", nullptr},
        {"", &root},
    };
    for (const auto& c : cases) EXPECT_EQ(root.Find(c.path), c.expected) << c.path;
}

TEST_F(NodeTest, SiblingOrder) {
    Node& root = Make("root");
    Node& a = Make("a", &root);
    Node& b = Make("b", &root);
    Node& c = Make("c", &root);
    EXPECT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(b.GetSiblingIndex(), 1);
    c.SetAsFirstSibling();
    EXPECT_EQ(root.GetChild(0), &c);
    a.SetAsLastSibling();
    EXPECT_EQ(root.GetChild(2), &a);
    // The order is c, b, a here; an index past the end moves b last, giving c, a, b.
    b.SetSiblingIndex(99);
    EXPECT_EQ(root.GetChild(2), &b);
    EXPECT_EQ(root.GetChild(3), nullptr);
}

}  // namespace
}  // namespace keel::engine
