#include "engine/assets/Instantiate.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Player.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

using nlohmann::json;

// Takes and gives fields; records what it had when it woke.
struct Label : Component {
    std::string text = "default";
    int size = 10;
    std::string textAtAwake;
    int awakes = 0;
    void Awake() override {
        textAtAwake = text;
        ++awakes;
    }
    void Deserialize(const json& fields) {
        text = fields.value("text", text);
        size = fields.value("size", size);
    }
    json Serialize() const { return {{"text", text}, {"size", size}}; }
};

// Registered, but without fields.
struct Marker : Component {};
// Never registered.
struct Stranger : Component {};

class InstantiateTest : public ::testing::Test {
protected:
    InstantiateTest() {
        registry.Register<Label>("Label");
        registry.Register<Marker>("Marker");
    }
    std::shared_ptr<Template> Make(const json& root) { return std::make_shared<Template>("prefab_p/t", root); }

    Player player;
    ComponentRegistry registry;
};

TEST_F(InstantiateTest, BuildsTheStoredTreeWithNodeValuesAndComponents) {
    const auto t = Make(
        {{"name", "Canvas"},
         {"tag", "UI"},
         {"position", {1, 2, 3}},
         {"rotation", {0, 90, 0}},
         {"scale", {2, 2, 2}},
         {"components",
          {{{"type", "Label"}, {"fields", {{"text", "hi"}, {"size", 24}}}}, {{"type", "Marker"}, {"enabled", false}}}},
         {"children",
          {{{"name", "Panel"}, {"children", {{{"name", "Button"}}}}}, {{"name", "Hidden"}, {"active", false}}}}});
    SceneObject* parent = SceneObject::Create("Root");
    SceneObject* canvas = Instantiate(*t, parent, registry);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->Name(), "Canvas");
    EXPECT_EQ(canvas->Tag(), "UI");
    EXPECT_EQ(canvas->Parent(), parent);
    EXPECT_EQ(canvas->GetNode().LocalPosition(), Vector3(1, 2, 3));
    EXPECT_NEAR(canvas->GetNode().LocalEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(canvas->GetNode().LocalScale(), Vector3(2, 2, 2));
    const Label* label = canvas->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "hi");
    EXPECT_EQ(label->size, 24);
    EXPECT_EQ(label->textAtAwake, "hi");  // woke after its fields were set
    EXPECT_EQ(label->awakes, 1);
    EXPECT_FALSE(canvas->GetComponent<Marker>()->Enabled());
    ASSERT_NE(canvas->GetNode().Find("Panel/Button"), nullptr);
    const Node* hidden = canvas->GetNode().Find("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(canvas->GetNode().Find("Panel")->GetSceneObject().ActiveInHierarchy());
}

TEST_F(InstantiateTest, NothingWakesUnderAnInactiveParent) {
    SceneObject* parent = SceneObject::Create("Closed");
    parent->SetActive(false);
    SceneObject* made = Instantiate(*Make({{"name", "A"}, {"components", {{{"type", "Label"}}}}}), parent, registry);
    EXPECT_EQ(made->GetComponent<Label>()->awakes, 0);
    EXPECT_TRUE(made->ActiveSelf());
    parent->SetActive(true);
    EXPECT_EQ(made->GetComponent<Label>()->awakes, 1);
}

TEST_F(InstantiateTest, UnknownTypesAndRefusedFieldsAreLoggedAndSkipped) {
    test::LogCapture log;
    const auto t = Make({{"name", "A"},
                         {"components",
                          {{{"type", "Missing"}},
                           {{"type", "Label"}, {"fields", {{"size", "big"}}}},
                           {{"type", "Marker"}, {"fields", {{"x", 1}}}}}}});
    SceneObject* made = Instantiate(*t, nullptr, registry);
    EXPECT_EQ(made->Components().size(), 2u);
    EXPECT_EQ(made->GetComponent<Label>()->size, 10);
    const auto errors = log->Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "template prefab_p/t/A: unknown component type Missing");
    EXPECT_TRUE(errors[1].starts_with("template prefab_p/t/A: fields of Label not taken: ")) << errors[1];
    EXPECT_TRUE(log->Contains("template prefab_p/t/A: Marker takes no fields"));
}

TEST_F(InstantiateTest, CopiesALiveObjectWithItsRegisteredComponents) {
    SceneObject* original = SceneObject::Create("Cell");
    original->SetTag("Cell");
    original->GetNode().SetLocalPosition({5, 0, 0});
    auto* label = original->AddComponent<Label>();
    label->text = "changed at run time";
    original->AddComponent<Marker>()->SetEnabled(false);
    original->AddComponent<Stranger>();
    SceneObject* child = SceneObject::Create("Icon", original);
    child->SetActive(false);

    test::LogCapture log;
    // Copying into the original's own subtree copies the original as it was, once.
    SceneObject* copy = Instantiate(*original, child, registry);
    EXPECT_EQ(copy->Name(), "Cell");
    EXPECT_EQ(copy->Tag(), "Cell");
    EXPECT_EQ(copy->Parent(), child);
    EXPECT_EQ(copy->GetNode().LocalPosition(), Vector3(5, 0, 0));
    EXPECT_EQ(copy->GetComponent<Label>()->text, "changed at run time");
    EXPECT_NE(copy->GetComponent<Label>(), label);
    EXPECT_FALSE(copy->GetComponent<Marker>()->Enabled());
    EXPECT_EQ(copy->GetComponent<Stranger>(), nullptr);
    EXPECT_TRUE(log->Contains("Instantiate Cell: a component of an unregistered type is not copied"));
    ASSERT_EQ(copy->GetNode().ChildCount(), 1);
    EXPECT_EQ(copy->GetNode().GetChild(0)->ChildCount(), 0);
    EXPECT_FALSE(copy->GetNode().GetChild(0)->GetSceneObject().ActiveSelf());
}

TEST(ComponentRegistry, RegistersByNameAndType) {
    ComponentRegistry registry;
    registry.Register<Label>("Label");
    registry.Register<Label>("Text");  // a type has one name: the newer one
    EXPECT_EQ(registry.Find("Label"), nullptr);
    ASSERT_NE(registry.Find("Text"), nullptr);
    EXPECT_TRUE(registry.Find("Text")->serialize);
    registry.Register<Marker>("Marker");
    EXPECT_FALSE(registry.Find("Marker")->deserialize);
    EXPECT_EQ(registry.Names(), (std::vector<std::string>{"Marker", "Text"}));
    registry.Unregister("Text");
    EXPECT_EQ(registry.Names(), std::vector<std::string>{"Marker"});
}

}  // namespace
}  // namespace keel::engine

namespace keel::engine {
namespace {

TEST(Template, MalformedTreesAreRefusedWhenRead) {
    json deep = {{"name", "leaf"}};
    for (int i = 0; i < Template::kMaxDepth + 1; ++i) deep = {{"name", "n"}, {"children", {deep}}};
    struct Case {
        json root;
        const char* error;
    };
    const Case cases[] = {
        {json::array(), "a scene object must be a JSON object"},
        {{{"active", true}}, "scene object without a name"},
        {{{"name", "a"}, {"active", 1}}, "active must be true or false"},
        {{{"name", "a"}, {"position", {1, 2}}}, "position must be three numbers"},
        {{{"name", "a"}, {"scale", {1, 2, "3"}}}, "scale must be three numbers"},
        {{{"name", "a"}, {"components", {{{"fields", json::object()}}}}}, "component without a type"},
        {{{"name", "a"}, {"components", {{{"type", "X"}, {"fields", 3}}}}}, "fields of X must be an object"},
        {{{"name", "a"}, {"children", {{{"name", "b"}, {"tag", 1}}}}}, "template t/a/b: tag must be text"},
        {deep, "nested too deeply"},
    };
    for (const auto& c : cases) {
        try {
            Template("t", c.root);
            ADD_FAILURE() << c.root.dump();
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(Template::FromJsonText("t", "{"), AssetError);
}

}  // namespace
}  // namespace keel::engine

namespace keel::engine {
namespace {

// Sets the template ceilings for one test.
class TemplateText : public ::testing::Test {
protected:
    TemplateText() { Template::SetLimits({.maxDepth = 4, .maxNodes = 10}); }
    ~TemplateText() override { Template::SetLimits(saved_); }

    static std::string Refusal(std::string_view text) {
        try {
            (void)Template::FromJsonText("t", text);
        } catch (const AssetError& e) {
            return e.what();
        }
        return "accepted";
    }

    // `count` leaves below the root, then what follows them.
    static std::string Leaves(int count, std::string_view after = "]}") {
        std::string text = R"({"name":"root","children":[)";
        for (int i = 0; i < count; ++i) text += std::string(i > 0 ? "," : "") + R"({"name":"n"})";
        return text += after;
    }

    // A chain of `levels` scene objects below the root, names after children, then what follows.
    static std::string Chain(int levels, std::string_view after) {
        std::string text = R"({"children":[)";
        for (int i = 0; i < levels; ++i) text += R"({"children":[)";
        return text += after;
    }

private:
    TemplateLimits saved_ = Template::Limits();
};

// The limits apply while the text is parsed, with the texts the tree check gives: the trees
// below end in text that is not JSON, which is never reached.
TEST_F(TemplateText, TheLimitsStopTheParserWhereTheyAreCrossed) {
    EXPECT_EQ(Refusal(Leaves(9)), "accepted");
    EXPECT_EQ(Refusal(Leaves(10, ", not JSON")), "template t: more than 10 scene objects");
    EXPECT_EQ(Refusal(Chain(4, "]}]}]}]}]}")), "template t: scene object without a name");
    EXPECT_EQ(Refusal(Chain(5, R"({"name": not JSON)")), "template t: nested too deeply (more than 4 levels)");
    EXPECT_EQ(Refusal(Leaves(3, "")), "template t is not valid JSON");
}

// Only objects of a scene object's "children" are scene objects: a component field of that name,
// or a "children" member that is not an array, is not counted.
TEST_F(TemplateText, OnlyChildrenOfSceneObjectsCountAsSceneObjects) {
    std::string fields = R"({"name":"root","components":[{"type":"X","fields":{"children":[)";
    for (int i = 0; i < 50; ++i) fields += std::string(i > 0 ? "," : "") + R"({"children":[{},{}]})";
    fields += "]}}]}";
    EXPECT_EQ(Refusal(fields), "accepted");
    EXPECT_EQ(Refusal(R"({"name":"root","children":{"a":{},"b":{}}})"), "template t/root: children must be an array");
}

// Whatever the ceilings say, the text and its values are bounded.
TEST_F(TemplateText, TheTextAndItsValuesHaveCeilingsOfTheirOwn) {
    Template::SetLimits({.maxDepth = 1000, .maxNodes = 100000000});
    std::string values = R"({"name":"root","components":[{"type":"X","fields":{"v":[)";
    for (size_t i = 0; i < Template::kMaxValues; ++i) values += i > 0 ? ",0" : "0";
    values += "]}}]}";
    EXPECT_EQ(Refusal(values), "template t has more than 400000 values");
    EXPECT_EQ(Refusal(std::string(Template::kMaxTextBytes + 1, ' ')), "template t is larger than 8388608 bytes");
    EXPECT_EQ(Refusal(Chain(1001, "")), "template t: nested too deeply (more than 1000 levels)");
    Template::SetLimits({.maxDepth = std::numeric_limits<int>::max(), .maxNodes = 10});
    EXPECT_EQ(Refusal(Leaves(3)), "accepted") << "the depth ceiling in JSON levels does not overflow";
}

}  // namespace
}  // namespace keel::engine
