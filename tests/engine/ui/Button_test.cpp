/*
 * Calls Click on a button directly, without pointer input, and records in a shared list which
 * listeners ran. Click returns whether the button took it, which depends on the button's own
 * flags, on whether its object and parents are active, and on whether it has been destroyed. Other
 * tests change the listener list while a click is running through it. The last one checks that
 * wrong JSON is refused and leaves the flags as they were.
 */
#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {
namespace {

class ButtonTest : public ::testing::Test {
protected:
    // Declaration order matters: the player is built first, then the object, then the button that
    // is added to it.
    Player player;
    SceneObject* object = SceneObject::Create("btnOk");
    Button* button = object->AddComponent<Button>();
    std::vector<std::string> calls;
};

TEST_F(ButtonTest, ListenersRunInOrderOncePerClick) {
    button->OnClick().AddListener([&] { calls.push_back("a"); });
    button->OnClick().AddListener([&] { calls.push_back("b"); });
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(ButtonTest, ClickIsRefusedWhenTheButtonCannotTakeIt) {
    button->OnClick().AddListener([&] { calls.push_back("click"); });
    struct Case {
        const char* what;
        bool interactable, enabled, active;
    };
    // Each case turns off exactly one of the three conditions, so a refusal can be blamed on that
    // one.
    for (const Case c : {Case{"not interactable", false, true, true}, Case{"disabled", true, false, true},
                         Case{"object inactive", true, true, false}}) {
        button->SetInteractable(c.interactable);
        button->SetEnabled(c.enabled);
        object->SetActive(c.active);
        EXPECT_FALSE(button->Click()) << c.what;
    }
    SceneObject* parent = SceneObject::Create("Dialog");
    object->GetNode().SetParent(&parent->GetNode(), false);
    // The button's own conditions are all restored first, so the refusal below can come from the
    // inactive parent alone.
    button->SetInteractable(true);
    button->SetEnabled(true);
    object->SetActive(true);
    parent->SetActive(false);
    EXPECT_FALSE(button->Click()) << "parent inactive";
    EXPECT_TRUE(calls.empty());

    parent->SetActive(true);
    // The same listener now runs, which shows that the earlier silence came from the refusals and
    // not from a listener that never worked.
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ButtonTest, RemoveAllInsideAListenerSkipsTheRestAndKeepsTheCallerAlive) {
    // The first listener owns state that must outlive its own removal (ASan checks the capture).
    auto tag = std::make_shared<std::string>("first");
    button->OnClick().AddListener([this, tag] {
        button->OnClick().RemoveAllListeners();
        calls.push_back(*tag);  // its own closure is still alive here
        button->OnClick().AddListener([this] { calls.push_back("added"); });
    });
    button->OnClick().AddListener([this] { calls.push_back("second"); });
    // Leaves the closure as the sole owner of the string. If removing the listeners destroyed the
    // running closure, reading the tag in it would touch freed memory.
    tag.reset();

    // The listener added during this click waits for the next one, and the removed second listener
    // does not run at all.
    button->Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    button->Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
    EXPECT_EQ(button->OnClick().ListenerCount(), 1u);
}

TEST_F(ButtonTest, ListenerRemovedByIdNoLongerRuns) {
    // Declared ahead of the first listener, which captures it by reference. The real id is
    // assigned after that listener is made, but before the click reads it.
    ListenerId second = 0;
    const ListenerId first = button->OnClick().AddListener([&] {
        calls.push_back("first");
        button->OnClick().RemoveListener(second);  // not yet called in this click: skipped
    });
    second = button->OnClick().AddListener([&] { calls.push_back("second"); });
    button->OnClick().AddListener([&] { calls.push_back("third"); });
    button->Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(button->OnClick().RemoveListener(first));
    EXPECT_FALSE(button->OnClick().RemoveListener(first));
    // Already removed during the click, so there is nothing left to remove.
    EXPECT_FALSE(button->OnClick().RemoveListener(second));
}

TEST_F(ButtonTest, DestroyedButtonTakesNoClickInItsLastFrame) {
    button->OnClick().AddListener([&] { calls.push_back("click"); });
    Destroy(button);
    // No frame is stepped between Destroy and Click: the button must refuse from the moment it is
    // marked, not from when it is really gone.
    EXPECT_FALSE(button->Click());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ButtonTest, DeserializeSetsFlagsAndRejectsWrongForms) {
    button->Deserialize(nlohmann::json{{"interactable", false}, {"enabled", false}});
    EXPECT_FALSE(button->Interactable());
    EXPECT_FALSE(button->Enabled());
    button->Deserialize(nlohmann::json::object());  // absent members keep their values
    EXPECT_FALSE(button->Interactable());
    try {
        // A number is not converted to a flag, although 1 could pass for true. The message names
        // the component and the member, so that a faulty template can be found.
        button->Deserialize(nlohmann::json{{"interactable", 1}});
        FAIL() << "accepted a number for a flag";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Button.interactable must be true or false");
    }
    EXPECT_THROW(button->Deserialize(nlohmann::json::array()), std::invalid_argument);
    // Had the refused 1 been applied, interactable would be true here.
    EXPECT_EQ(button->Serialize(), (nlohmann::json{{"interactable", false}, {"enabled", false}}));
}

}  // namespace
}  // namespace keel::engine
