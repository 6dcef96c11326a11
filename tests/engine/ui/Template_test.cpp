/*
 * Builds UI objects from JSON templates and from live objects, and checks that components arrive
 * with their field values. A template goes from text through Template to Instantiate, while a live
 * object is handed to Instantiate directly. The last test walks a table of component types through
 * the global registry, using each entry's add, deserialize and serialize functions, so a type that
 * is not registered or loses fields in a copy is reported by name.
 */
#include "engine/assets/Template.h"

#include <gtest/gtest.h>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Font.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

// The shape of the update screen the start-up driver works on.
constexpr const char* kUpdateScreen = R"({
  "name": "Update",
  "children": [
    {"name": "pgsDownloader", "children": [
      {"name": "val", "components": [{"type": "Image", "fields": {"fillAmount": 0.5, "color": [0, 1, 0]}}]},
      {"name": "txtProgress", "components": [{"type": "TextLabel", "fields": {"text": "0/0", "fontSize": 20}}]},
      {"name": "txtSpeed", "active": false, "components": [{"type": "TextLabel"}]}]},
    {"name": "Dialog", "active": false, "children": [
      {"name": "btnOk", "components": [{"type": "Button"}]},
      {"name": "btnCancel", "components": [{"type": "Button", "fields": {"interactable": false}}]}]}]
})";

// Looks up a node by its path below root and then the component on it. A path that leads nowhere
// gives null, so callers assert on the result before using it.
template <class T>
T* Find(SceneObject& root, const char* path) {
    Node* node = root.GetNode().Find(path);
    return node == nullptr ? nullptr : node->GetSceneObject().GetComponent<T>();
}

TEST(UiTemplates, TheUpdateScreenIsBuiltFromItsTemplate) {
    Player player;
    const auto screen = Template::FromJsonText("prefab_p/update", kUpdateScreen);
    SceneObject* root = Instantiate(*screen);
    ASSERT_NE(root, nullptr);

    auto* bar = Find<Image>(*root, "pgsDownloader/val");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->FillAmount(), 0.5f);
    // The template lists three color numbers; the alpha of 1 is filled in.
    EXPECT_EQ(bar->GetColor(), Color(0, 1, 0, 1));
    auto* progress = Find<TextLabel>(*root, "pgsDownloader/txtProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->Text(), "0/0");
    EXPECT_EQ(progress->FontSize(), 20);
    // txtSpeed is inactive and its component has no fields entry, yet it is created and can be
    // found.
    ASSERT_NE(Find<TextLabel>(*root, "pgsDownloader/txtSpeed"), nullptr);

    auto* ok = Find<Button>(*root, "Dialog/btnOk");
    auto* cancel = Find<Button>(*root, "Dialog/btnCancel");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    // The field is read even though the button sits under the inactive Dialog.
    EXPECT_FALSE(cancel->Interactable());
    int clicks = 0;
    ok->OnClick().AddListener([&] { ++clicks; });
    // btnOk itself is not marked inactive; its parent's state is enough to make Click return
    // false. The final count of 1 also shows that this attempt did not reach the listener.
    EXPECT_FALSE(ok->Click());  // the dialog is off
    root->GetNode().Find("Dialog")->GetSceneObject().SetActive(true);
    EXPECT_TRUE(ok->Click());
    EXPECT_EQ(clicks, 1);
}

TEST(UiTemplates, CopiesKeepTheFieldValues) {
    Player player;
    SceneObject* original = SceneObject::Create("cell");
    original->AddComponent<TextLabel>()->SetText("copy me");
    original->AddComponent<Image>()->SetFillAmount(0.75f);
    // Here Instantiate takes a live object, so the values set in code have to be carried over
    // without any template text.
    SceneObject* copy = Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<TextLabel>()->Text(), "copy me");
    EXPECT_EQ(copy->GetComponent<Image>()->FillAmount(), 0.75f);
}

TEST(UiTemplates, CopiesKeepTheirSpriteAndFontAndImageSizesFollowTheSprite) {
    Player player;
    auto texture = std::make_shared<Texture>("ui_p/atlas", std::vector<uint8_t>{}, 256, 256);
    // The sprite covers a 64 x 48 part of a 256 x 256 texture. The native size has to come from
    // the sprite's rectangle, not from the whole texture.
    auto icon = std::make_shared<Sprite>("ui_p/atlas/icon", texture, Rect{0, 0, 64, 48}, Vector2{0.5F, 0.5F});
    auto font = std::make_shared<Font>("ui_p/fonts/title", std::vector<uint8_t>{1, 2, 3});
    SceneObject* cell = SceneObject::Create("cell");
    auto* image = cell->AddComponent<Image>();
    image->SetSprite(icon);
    image->SetNativeSize();
    cell->AddComponent<TextLabel>()->SetFont(font);
    EXPECT_EQ(image->RectTransform().SizeDelta(), Vector2(64, 48));

    SceneObject* copy = Instantiate(*cell);
    // Comparing the shared pointers shows that the copy refers to the same sprite and font objects
    // and does not duplicate them.
    EXPECT_EQ(copy->GetComponent<Image>()->GetSprite(), icon);
    EXPECT_EQ(copy->GetComponent<TextLabel>()->GetFont(), font);
    EXPECT_EQ(UIRect::Of(*copy)->SizeDelta(), Vector2(64, 48));
}

TEST(UiTemplates, EveryUiTypeIsRegisteredAndACopyTakesItsFields) {
    Player player;
    // The fractions used are exact in binary, so they come back unchanged after being stored as
    // floats. The JSON library compares integers and floating-point numbers by value, so 7 also
    // matches 7.0. A new component type needs a row here to be covered.
    const std::pair<const char*, nlohmann::json> stored[] = {
        {"UIRect", {{"anchorMin", {0, 0.5}}, {"anchorMax", {1, 0.5}}, {"pivot", {0, 1}}, {"sizeDelta", {-10, 40}}}},
        {"Canvas", {{"renderMode", 2}, {"overrideSorting", true}, {"sortingOrder", 7}}},
        {"CanvasGroup", {{"alpha", 0.5}, {"interactable", false}, {"blocksRaycasts", false}}},
        {"Image", {{"type", 3}, {"fillMethod", 4}, {"fillAmount", 0.25}, {"raycastTarget", false}}},
        {"TextLabel", {{"text", "标题"}, {"fontSize", 30}, {"alignment", 4}}},
        {"Button", {{"interactable", false}}},
        {"Toggle", {{"isOn", false}}},
        {"ScrollView", {{"horizontal", false}, {"movementType", 2}, {"decelerationRate", 0.5}}},
        {"Scrollbar", {{"value", 0.5}, {"size", 0.375}, {"direction", 2}}},
        {"RectMask", nlohmann::json::object()},
        {"GraphicRaycaster", nlohmann::json::object()},
        {"EventSystem", nlohmann::json::object()},
        {"EventTrigger", nlohmann::json::object()},
    };
    const ComponentRegistry& registry = ComponentRegistry::Global();
    for (const auto& [type, fields] : stored) {
        SCOPED_TRACE(type);
        const ComponentRegistry::Entry* entry = registry.Find(type);
        // ASSERT ends the whole test, so the types after an unregistered one are not tried; the
        // trace names the type that stopped it.
        ASSERT_NE(entry, nullptr);
        SceneObject* original = SceneObject::Create("holder");
        original->SetActive(false);
        Component* component = entry->add(*original);
        // An entry may have no deserialize function, so it is tested before the call; the same
        // goes for serialize below.
        if (entry->deserialize) entry->deserialize(*component, fields);
        SceneObject* copy = Instantiate(*original);
        const Component* copied = nullptr;
        for (const auto& c : copy->Components())
            if (typeid(*c) == typeid(*component)) copied = c.get();
        ASSERT_NE(copied, nullptr);
        // Without a serialize function there is nothing to compare, and finding the component in
        // the copy is the whole check.
        if (!entry->serialize) continue;
        const nlohmann::json before = entry->serialize(*component);
        // Equality between copy and original is not enough: if the fields had been ignored, both
        // would hold the same defaults. The loop below therefore also compares the original's
        // output with the stored values.
        EXPECT_EQ(entry->serialize(*copied), before);
        for (const auto& [member, value] : fields.items()) EXPECT_EQ(before[member], value) << member;
    }
}

}  // namespace
}  // namespace keel::engine
