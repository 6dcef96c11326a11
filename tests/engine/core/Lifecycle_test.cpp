/*
 * Pins down the order in which a player calls component hooks, and what creating, disabling,
 * moving, destroying or throwing in the middle of a frame does to it. Recorders append each hook
 * to one shared event list; a test acts, steps the player by a frame and compares the list with
 * the exact sequence expected. Take empties the list on reading, so each comparison covers only
 * what happened since the last one. Changes made during a pass and deferred destruction are the
 * main cases, since there the player's lists change while in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

using Events = std::vector<std::string>;

// Records every hook it receives as "<tag>.<Hook>".
class Recorder : public Component {
public:
    // Holds the list by reference, so the list has to outlive the component, including its
    // OnDestroy.
    Recorder(Events& events, std::string tag) : events_(events), tag_(std::move(tag)) {}
    void Awake() override { Add("Awake"); }
    void OnEnable() override { Add("OnEnable"); }
    void Start() override { Add("Start"); }
    void Update() override { Add("Update"); }
    void LateUpdate() override { Add("LateUpdate"); }
    void OnDisable() override { Add("OnDisable"); }
    void OnDestroy() override { Add("OnDestroy"); }
    void OnApplicationFocus(bool focus) override { Add(focus ? "Focus(true)" : "Focus(false)"); }
    void OnApplicationQuit() override { Add("Quit"); }

private:
    void Add(const char* hook) { events_.push_back(tag_ + "." + hook); }
    Events& events_;
    std::string tag_;
};

class LifecycleTest : public ::testing::Test {
protected:
    Events events;  // declared first: the player's teardown still records into it
    Player player;
    // Returns the events so far and leaves the list empty, also when the result is ignored to drop
    // setup noise.
    Events Take() { return std::exchange(events, {}); }
};

TEST_F(LifecycleTest, HooksRunInFrameOrder) {
    SceneObject* obj = SceneObject::Create("a");
    obj->AddComponent<Recorder>(events, "a");
    // Both hooks run inside AddComponent on an active object; Start waits for the next frame.
    EXPECT_EQ(Take(), (Events{"a.Awake", "a.OnEnable"}));

    // A routine records where in the frame it resumes.
    struct Host : Component {};
    auto* host = obj->AddComponent<Host>();
    // The list is passed as a parameter and not captured: the coroutine keeps its parameters,
    // while captures would live in the lambda, which is gone after this statement.
    host->StartRoutine([](Events& e) -> Routine {
        for (;;) {
            // Waiting comes first in the loop, so starting the routine records nothing and each
            // frame adds one entry.
            co_await NextFrame{};
            e.push_back("routine");
        }
    }(events));

    player.Step(0.1F);
    EXPECT_EQ(Take(), (Events{"a.Start", "a.Update", "routine", "a.LateUpdate"}));
    player.Step(0.1F);
    EXPECT_EQ(Take(), (Events{"a.Update", "routine", "a.LateUpdate"}));

    Destroy(obj);
    EXPECT_TRUE(Take().empty()) << "destruction waits for the end of the frame";
    player.Step(0.1F);
    // The object still gets its whole last frame; OnDisable and OnDestroy follow after LateUpdate.
    EXPECT_EQ(Take(), (Events{"a.Update", "routine", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
    player.Step(0.1F);
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, UpdatesFollowCreationOrderAndNewComponentsStartNextFrame) {
    struct Spawner : Component {
        Events* events = nullptr;
        void Update() override {
            events->push_back("spawner.Update");
            if (!spawned) {
                spawned = true;
                // Created in the middle of the Update pass, between the turns of first and second.
                SceneObject::Create("late")->AddComponent<Recorder>(*events, "late");
            }
        }
        bool spawned = false;
    };
    SceneObject::Create("first")->AddComponent<Recorder>(events, "first");
    SceneObject::Create("spawner")->AddComponent<Spawner>()->events = &events;
    SceneObject::Create("second")->AddComponent<Recorder>(events, "second");
    Take();

    player.Step(0.1F);
    // The new component is awoken and enabled on the spot, but has no Start, Update or LateUpdate
    // in this frame.
    EXPECT_EQ(Take(), (Events{"first.Start", "second.Start", "first.Update", "spawner.Update", "late.Awake",
                              "late.OnEnable", "second.Update", "first.LateUpdate", "second.LateUpdate"}));
    player.Step(0.1F);
    // Now late.Start comes ahead of all updates, and late takes the last place in each pass
    // because it was created last.
    EXPECT_EQ(Take(), (Events{"late.Start", "first.Update", "spawner.Update", "second.Update", "late.Update",
                              "first.LateUpdate", "second.LateUpdate", "late.LateUpdate"}));
}

// Enough new components to make the pass lists grow (and move) while they are walked.
TEST_F(LifecycleTest, ManyComponentsAddedDuringUpdateAndLateUpdateJoinTheNextFrameInOrder) {
    struct Counter : Component {
        int* updates = nullptr;
        void Update() override { ++*updates; }
        void LateUpdate() override { ++*updates; }
    };
    struct Spawner : Component {
        int updates = 0;
        int spawned = 0;
        void Spawn() {
            // The counter's pointer is set only after AddComponent returns, which works because no
            // update hook runs on it before the next frame.
            for (int i = 0; i < 500; ++i) SceneObject::Create("n")->AddComponent<Counter>()->updates = &updates;
            spawned += 500;
        }
        void Update() override {
            // The first 500 are added in the Update pass and the next 500 in the LateUpdate pass
            // of the same frame, so both lists grow during their own walk. At 1000 neither
            // condition holds any more.
            if (spawned == 0) Spawn();
        }
        void LateUpdate() override {
            if (spawned == 500) Spawn();
        }
    };
    auto* spawner = SceneObject::Create("spawner")->AddComponent<Spawner>();
    SceneObject::Create("after")->AddComponent<Recorder>(events, "after");
    player.Step(0.1F);
    EXPECT_EQ(spawner->spawned, 1000);
    EXPECT_EQ(spawner->updates, 0) << "components added during a pass wait for the next frame";
    player.Step(0.1F);
    // 1000 counters each add one in Update and one in LateUpdate.
    EXPECT_EQ(spawner->updates, 2000);
    // The 1000 new objects plus spawner and after.
    EXPECT_EQ(player.GetWorld().ObjectCount(), 1002U);
}

TEST_F(LifecycleTest, ActivationPropagatesThroughTheHierarchy) {
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child", root);
    SceneObject* grandchild = SceneObject::Create("grandchild", child);
    child->AddComponent<Recorder>(events, "child");
    grandchild->AddComponent<Recorder>(events, "grand");
    Take();

    root->SetActive(false);
    EXPECT_EQ(Take(), (Events{"child.OnDisable", "grand.OnDisable"}));
    // Switching off the root leaves the child's own flag alone; only its state in the hierarchy
    // changes.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());

    grandchild->SetActive(false);  // stays inactive when the root comes back
    root->SetActive(true);
    // The grandchild's own flag is now off, so the returning root brings back the child alone.
    EXPECT_EQ(Take(), (Events{"child.OnEnable"}));
    EXPECT_FALSE(grandchild->ActiveInHierarchy());

    // A component added to an inactive object is awoken only when the object becomes active.
    grandchild->AddComponent<Recorder>(events, "late");
    EXPECT_TRUE(Take().empty());
    grandchild->SetActive(true);
    // The older component was awoken before and is only enabled again, while the new one gets its
    // delayed Awake first.
    EXPECT_EQ(Take(), (Events{"grand.OnEnable", "late.Awake", "late.OnEnable"}));

    // Moving under an inactive parent disables.
    SceneObject* hidden = SceneObject::Create("hidden");
    hidden->SetActive(false);
    grandchild->GetNode().SetParent(&hidden->GetNode());
    EXPECT_EQ(Take(), (Events{"grand.OnDisable", "late.OnDisable"}));
}

// Adds a recorder (and a child object) to its own object the first time it is enabled.
class Spawner : public Component {
public:
    explicit Spawner(Events& events) : events_(events) {}
    void OnEnable() override {
        // The flag is set before anything is added, so a second enabling does not add the pair
        // again.
        if (spawned_) return;
        spawned_ = true;
        GetSceneObject().AddComponent<Recorder>(events_, "added");
        SceneObject::Create("spawned", &GetSceneObject())->AddComponent<Recorder>(events_, "child");
    }

private:
    Events& events_;
    bool spawned_ = false;
};

TEST_F(LifecycleTest, ComponentsAndChildrenAddedByAnEnableHookAreEnabledOnce) {
    SceneObject* object = SceneObject::Create("object");
    object->SetActive(false);
    // Sixteen components fill the storage exactly, so the one the first adds moves it.
    object->AddComponent<Spawner>(events);
    for (int i = 0; i < 15; ++i) object->AddComponent<Recorder>(events, "r");
    Take();
    object->SetActive(true);
    const Events seen = Take();
    // What the hook adds could be enabled twice, once when it is added and once by the activation
    // still under way. Counting catches that, and also a neighbour skipped or repeated when the
    // storage moves.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "added.OnEnable"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "child.OnEnable"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "r.OnEnable"), 15);
}

TEST_F(LifecycleTest, DisabledComponentsGetNoUpdateAndNoStart) {
    SceneObject* obj = SceneObject::Create("a");
    auto* rec = obj->AddComponent<Recorder>(events, "a");
    rec->SetEnabled(false);
    Take();
    player.Step(0.1F);
    EXPECT_TRUE(Take().empty());
    rec->SetEnabled(true);
    player.Step(0.1F);
    // Start was put off and not lost: it runs in the first frame in which the component is
    // enabled.
    EXPECT_EQ(Take(), (Events{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, RefReadsAsMissingAfterDestruction) {
    SceneObject* parent = SceneObject::Create("parent");
    SceneObject* child = SceneObject::Create("child", parent);
    auto* rec = child->AddComponent<Recorder>(events, "c");
    Ref<SceneObject> childRef(child);
    Ref<Recorder> recRef(rec);
    // Made from the other reference and not from the raw pointer, to check that a conversion to
    // the base type also notices the destruction.
    Ref<Component> asBase(recRef);

    Destroy(parent);
    EXPECT_TRUE(childRef) << "still alive until the end of the frame";
    player.Step(0.1F);
    // Destroying the parent took the child and its component along, though only the parent was
    // named.
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(recRef);
    EXPECT_EQ(asBase, nullptr);
    EXPECT_EQ(player.GetWorld().ObjectCount(), 0U);
}

// The component leaves at the end of the frame; the object stays usable, with no components.
TEST_F(LifecycleTest, DestroyingAComponentKeepsItsObject) {
    SceneObject* obj = SceneObject::Create("a");
    auto* rec = obj->AddComponent<Recorder>(events, "a");
    Take();
    Destroy(rec);
    player.Step(0.1F);
    EXPECT_EQ(Take(), (Events{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(obj->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(obj->Components().size(), 0U);
}

TEST_F(LifecycleTest, ComponentLookups) {
    struct A : Component {};
    struct B : Component {};
    SceneObject* root = SceneObject::Create("root");
    SceneObject* child = SceneObject::Create("child", root);
    auto* a = root->AddComponent<A>();
    EXPECT_EQ(child->GetComponent<A>(), nullptr);
    // The plain lookup sees only the object itself, while this one climbs to the root.
    EXPECT_EQ(child->GetComponentInParent<A>(), a);
    // The search through the children also includes the object it starts from.
    EXPECT_EQ(root->GetComponentInChildren<A>(), a);
    // Returns the existing component; a second one would have a different address.
    EXPECT_EQ(root->GetOrAddComponent<A>(), a);
    B* b = child->GetOrAddComponent<B>();
    EXPECT_EQ(child->GetComponent<B>(), b);
    EXPECT_EQ(root->GetComponentInChildren<B>(), b);
}

TEST_F(LifecycleTest, FocusAndQuitReachActiveComponents) {
    SceneObject::Create("a")->AddComponent<Recorder>(events, "a");
    SceneObject* off = SceneObject::Create("off");
    off->AddComponent<Recorder>(events, "off");
    // Switched off after its recorder was added, so the recorder is awake and only its inactive
    // state keeps the later hooks away.
    off->SetActive(false);
    player.Step(0.1F);
    Take();

    player.SetFocus(false);
    player.SetFocus(true);
    // Focus changes are delivered at once, without a step.
    EXPECT_EQ(Take(), (Events{"a.Focus(false)", "a.Focus(true)"}));

    player.Quit();
    // Quit only makes a request: the next frame still runs in full, and the Quit hook comes at its
    // end.
    EXPECT_FALSE(player.HasQuit());
    player.Step(0.1F);
    EXPECT_EQ(Take(), (Events{"a.Update", "a.LateUpdate", "a.Quit"}));
    EXPECT_TRUE(player.HasQuit());
    EXPECT_EQ(player.Run(), 0) << "Run returns at once after a quit";
}

TEST_F(LifecycleTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    test::LogCapture log;
    SceneObject::Create("bad")->AddComponent<Thrower>();
    // Created after the throwing one, so its turn comes after the exception.
    SceneObject::Create("good")->AddComponent<Recorder>(events, "good");
    Take();
    player.Step(0.1F);
    EXPECT_EQ(Take(), (Events{"good.Start", "good.Update", "good.LateUpdate"}));
    // The line names the hook, the object and the exception's text.
    EXPECT_EQ(log->Lines(LogLevel::Error), (std::vector<std::string>{"Exception in Update of \"bad\": boom"}));
}

// Components added one after another by the same code are walked together; within such a walk
// each component's state is read at its turn, one failure stays its own, and a removal in the
// middle keeps the order of the rest.
TEST_F(LifecycleTest, AComponentDisabledThrowingOrRemovedAmongItsNeighboursLeavesTheirUpdatesInOrder) {
    struct Disabler : Component {
        Events* events = nullptr;
        Component* target = nullptr;
        void Update() override {
            events->push_back("disabler.Update");
            // The target is cleared as it is used, so the component is disabled once and stays on
            // after the test enables it again.
            if (target != nullptr) std::exchange(target, nullptr)->SetEnabled(false);
        }
    };
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    test::LogCapture log;
    // Creation order is what counts: the disabler runs before its target, and the thrower sits
    // between the two recorders.
    auto* disabler = SceneObject::Create("disabler")->AddComponent<Disabler>();
    auto* second = SceneObject::Create("second")->AddComponent<Recorder>(events, "second");
    auto* thrower = SceneObject::Create("bad")->AddComponent<Thrower>();
    SceneObject::Create("third")->AddComponent<Recorder>(events, "third");
    disabler->events = &events;
    disabler->target = second;
    Take();

    player.Step(0.1F);
    // second had its Start, then was disabled before its turn and so gets neither update; third is
    // still updated after the exception.
    EXPECT_EQ(Take(), (Events{"second.Start", "third.Start", "disabler.Update", "second.OnDisable", "third.Update",
                              "third.LateUpdate"}));
    EXPECT_EQ(log->Lines(LogLevel::Error), (std::vector<std::string>{"Exception in Update of \"bad\": boom"}));

    second->SetEnabled(true);
    Destroy(thrower);
    player.Step(0.1F);
    // Drops the frame in which the thrower was still present; the order is checked in the frame
    // after its removal.
    Take();
    player.Step(0.1F);
    EXPECT_EQ(Take(),
              (Events{"disabler.Update", "second.Update", "third.Update", "second.LateUpdate", "third.LateUpdate"}));
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 2U) << "the thrower ran once more, in the frame of its Destroy";
}

TEST(Player, OnlyOneRunsAtATimeAndItDestroysEverythingAtTheEnd) {
    Events events;
    {
        Player player;
        EXPECT_THROW(Player second, std::logic_error);
        SceneObject::Create("a")->AddComponent<Recorder>(events, "a");
    }
    // No Start and no Quit appear, because no frame was stepped and Quit was not called; teardown
    // alone disables and destroys.
    EXPECT_EQ(events, (Events{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(Player::CurrentOrNull(), nullptr);
    // Objects are created in the current player, so without one there is nowhere to put them.
    EXPECT_THROW(SceneObject::Create("orphan"), std::logic_error);
}

}  // namespace
}  // namespace keel::engine
