/*
 * Checks that a requested scene load waits for the next Step, and that the switch then runs in a
 * fixed order with handlers called around it. Scenes are registered with a builder callback, and
 * the builders, handlers and Announcer components write to one shared event list that reveals the
 * order. Further tests cover level time, refused loads and the application's data folder.
 */
#include "engine/core/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

using Events = std::vector<std::string>;

// OnDestroy uses the events pointer without a check, so it must be set before the object can be
// destroyed, as Spawn does right after adding the component.
struct Announcer : Component {
    Events* events = nullptr;
    void OnDestroy() override { events->push_back("destroyed " + GetSceneObject().Name()); }
};

class SceneManagerTest : public ::testing::Test {
protected:
    Events events;  // declared first: the player's teardown still records into it
    Player player;
    // Declared after player, so the current manager is looked up once the player exists.
    SceneManager& scenes = SceneManager::Current();

    void Spawn(const std::string& name) { SceneObject::Create(name)->AddComponent<Announcer>()->events = &events; }
};

TEST_F(SceneManagerTest, SwitchDestroysThenUnloadsThenBuildsThenLoads) {
    // Build indices follow the order of registration: "Update" is 0 and "main" is 1.
    scenes.AddScene("Update", [this] { Spawn("updateRoot"); });
    scenes.AddScene("main", [this] {
        events.push_back("build main");
        Spawn("mainRoot");
    });
    scenes.AddSceneUnloaded([this](const Scene& s) { events.push_back("unloaded " + s.name); });
    scenes.AddSceneLoaded([this](const Scene& s, LoadSceneMode) { events.push_back("loaded " + s.name); });

    scenes.LoadScene(0);
    EXPECT_FALSE(scenes.GetActiveScene().IsValid()) << "a load takes effect at the next frame";
    player.Step(0.1F);
    // No scene was active before, so this first load reports no unload.
    EXPECT_EQ(events, (Events{"loaded Update"}));
    EXPECT_EQ(scenes.GetActiveScene(), (Scene{"Update", 0}));

    SceneObject* keeper = SceneObject::Create("keeper");
    keeper->AddComponent<Announcer>()->events = &events;
    keeper->DontDestroyOnLoad();
    events.clear();

    scenes.LoadScene(1);
    player.Step(0.1F);
    EXPECT_EQ(events, (Events{"destroyed updateRoot", "unloaded Update", "build main", "loaded main"}));
    std::vector<std::string> roots;
    for (SceneObject* o : scenes.GetRootObjects()) roots.push_back(o->Name());
    // The kept object is not among the active scene's roots, though the world still counts it:
    // mainRoot and keeper make 2.
    EXPECT_EQ(roots, (std::vector<std::string>{"mainRoot"}));
    EXPECT_EQ(player.GetWorld().RootObjects(true).size(), 2U) << "the survivor is still there";
}

TEST_F(SceneManagerTest, HandlersMayUnsubscribeThemselvesWhileCalled) {
    // A scene may have no builder; loading it still calls the loaded handlers.
    scenes.AddScene("a", nullptr);
    // Declared ahead of the subscription because the handler captures it by reference and reads
    // the id only when called.
    SceneManager::SubscriptionId first = 0;
    first = scenes.AddSceneLoaded([&](const Scene&, LoadSceneMode) {
        events.push_back("first");
        scenes.RemoveSceneLoaded(first);
    });
    scenes.AddSceneLoaded([&](const Scene&, LoadSceneMode) { events.push_back("second"); });
    for (int i = 0; i < 2; ++i) {
        scenes.LoadScene(0);
        player.Step(0.1F);
    }
    // Removing the first handler during the first load must not skip the second one, which hears
    // both loads.
    EXPECT_EQ(events, (Events{"first", "second", "second"}));
}

TEST_F(SceneManagerTest, TimeSinceLevelLoadRestarts) {
    scenes.AddScene("a", nullptr);
    player.Step(1.0F);
    player.Step(1.0F);
    EXPECT_FLOAT_EQ(Time::TimeSinceLevelLoad(), 2.0F);
    scenes.LoadScene("a");
    player.Step(0.5F);
    // The load happens within this step, whose whole 0.5 s counts towards the new level, while the
    // frame count carries on to 3.
    EXPECT_FLOAT_EQ(Time::TimeSinceLevelLoad(), 0.5F);
    EXPECT_EQ(Time::FrameCount(), 3);
}

TEST_F(SceneManagerTest, UnknownScenesAreRefused) {
    test::LogCapture log;
    scenes.LoadScene(3);
    scenes.LoadScene("nowhere");
    EXPECT_FALSE(scenes.LoadPending());
    EXPECT_EQ(log->Lines(LogLevel::Error),
              (std::vector<std::string>{"Scene with build index 3 is not in the build list",
                                        "Scene 'nowhere' is not in the build list"}));
}

TEST(Application, ReportsTheDesktopPlatformAndSettableFolders) {
    EXPECT_EQ(Application::Platform(), RuntimePlatform::PC);
    const std::string before = Application::PersistentDataPath();
    Application::SetPersistentDataPath("/tmp/keel-data");
    EXPECT_EQ(Application::PersistentDataPath(), "/tmp/keel-data");
    // The path outlasts this test, so the earlier value is put back for whatever runs next.
    Application::SetPersistentDataPath(before);
}

}  // namespace
}  // namespace keel::engine
