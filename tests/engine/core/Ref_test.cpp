#include "engine/core/Ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/assets/TextAsset.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {
namespace {

struct Marker : Component {
    int value = 7;
};

// Takes a Ref to itself while it is being constructed, before the world has registered it.
struct SelfNaming : Component {
    SelfNaming() : self(this) {}
    Ref<SelfNaming> self;
};

TEST(Ref, MadeInAConstructorNamesTheComponentUntilItIsDestroyed) {
    Player player;
    auto* component = SceneObject::Create("o")->AddComponent<SelfNaming>();
    const Ref<SelfNaming> kept = component->self;
    EXPECT_EQ(kept.Get(), component);
    Destroy(component);
    player.Step(0.1F);
    EXPECT_FALSE(kept);
}

TEST(Ref, OutlivingItsPlayerReadsAsMissingAndNeverNamesALaterObject) {
    std::vector<Ref<Marker>> old;
    Ref<SceneObject> oldObject;
    {
        Player player;
        oldObject = SceneObject::Create("old");
        for (int i = 0; i < 100; ++i) old.emplace_back(oldObject->AddComponent<Marker>());
    }
    EXPECT_FALSE(oldObject);
    // A second Player's objects take the slots the first one's released.
    Player player;
    SceneObject* fresh = SceneObject::Create("new");
    std::vector<Ref<Marker>> current;
    for (int i = 0; i < 100; ++i) current.emplace_back(fresh->AddComponent<Marker>());
    for (const auto& ref : old) EXPECT_FALSE(ref);
    for (const auto& ref : current) EXPECT_TRUE(ref);
    EXPECT_FALSE(oldObject);
}

TEST(Ref, ConvertedCopiedAndResetRefsFollowTheirObject) {
    Player player;
    SceneObject* object = SceneObject::Create("o");
    auto* marker = object->AddComponent<Marker>();
    const Ref<Marker> ref(marker);
    const Ref<Component> base(ref);
    Ref<Component> copy = base;
    EXPECT_EQ(base.Get(), static_cast<Component*>(marker));
    EXPECT_EQ(copy, base);
    EXPECT_EQ(ref->value, 7);
    copy.Reset();
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(base);

    Destroy(marker);
    player.Step(0.1F);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(ref, Ref<Marker>()) << "a destroyed object's Ref equals the null Ref";
    EXPECT_FALSE(Ref<Marker>(nullptr));
}

// An asset marked destroyed ends its life before its memory goes: freeing it afterwards must not
// hand its slot out a second time.
TEST(Ref, AnAssetDestroyedThenFreedGivesUpItsSlotOnce) {
    auto asset = std::make_shared<TextAsset>("ui_p/a", std::vector<uint8_t>{});
    const Ref<TextAsset> ref(asset.get());
    asset->Destroy();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(asset->IsAlive());
    asset.reset();

    auto first = std::make_shared<TextAsset>("ui_p/b", std::vector<uint8_t>{});
    auto second = std::make_shared<TextAsset>("ui_p/c", std::vector<uint8_t>{});
    EXPECT_EQ(Ref<TextAsset>(first.get()).Get(), first.get());
    EXPECT_EQ(Ref<TextAsset>(second.get()).Get(), second.get());
    EXPECT_FALSE(ref);
}

TEST(Ref, ResolvesEveryOneOfManyLiveObjects) {
    // More objects than one chunk of the object table holds.
    Player player;
    std::vector<std::pair<SceneObject*, Ref<SceneObject>>> objects;
    for (int i = 0; i < 10'000; ++i) {
        SceneObject* o = SceneObject::Create("o");
        objects.emplace_back(o, Ref<SceneObject>(o));
    }
    for (const auto& [object, ref] : objects) ASSERT_EQ(ref.Get(), object);
}

// Assets may be made and dropped off the main thread (a loader thread); each gets a slot of its own.
TEST(Ref, ObjectsMadeOnSeveralThreadsAtOnceEachGetASlotOfTheirOwn) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::shared_ptr<TextAsset>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i) {
                made[t].push_back(std::make_shared<TextAsset>("ui_p/t", std::vector<uint8_t>{}));
                if (i % 3 == 0) made[t].pop_back();  // released slots are taken again
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<uint32_t> slots;
    for (const auto& list : made) {
        for (const auto& asset : list) {
            EXPECT_EQ(Ref<TextAsset>(asset.get()).Get(), asset.get());
            slots.insert(asset->Handle().index);
        }
    }
    EXPECT_EQ(slots.size(), static_cast<size_t>(kThreads) * (kPerThread - (kPerThread + 2) / 3));
}

// One thread ends the lives of assets whose slots the next assets take again at once, while
// another resolves the old handles: each resolves to its own asset or to null, never to the
// slot's next asset (the assets' memory stays, so an address cannot be reused meanwhile).
TEST(Ref, ResolvingOnOneThreadWhileAnotherReusesTheSlotsGivesTheObjectOrNull) {
    constexpr int kAssets = 3000;
    std::vector<std::shared_ptr<TextAsset>> old;
    std::vector<Ref<TextAsset>> refs;
    for (int i = 0; i < kAssets; ++i) {
        old.push_back(std::make_shared<TextAsset>("ui_p/old", std::vector<uint8_t>{}));
        refs.emplace_back(old.back().get());
    }
    std::vector<std::shared_ptr<TextAsset>> next;
    std::atomic<bool> done = false;
    std::thread reuser([&] {
        for (auto& asset : old) {
            asset->Destroy();
            next.push_back(std::make_shared<TextAsset>("ui_p/next", std::vector<uint8_t>{}));
        }
        done = true;
    });
    int wrong = 0;
    bool last = false;
    while (!last) {
        last = done;
        for (int i = 0; i < kAssets; ++i) {
            const TextAsset* resolved = refs[i].Get();
            if (resolved != nullptr && resolved != old[i].get()) ++wrong;
        }
    }
    reuser.join();
    EXPECT_EQ(wrong, 0);
    for (const auto& ref : refs) EXPECT_FALSE(ref);
    std::set<uint32_t> reused;
    for (const auto& asset : next) reused.insert(asset->Handle().index);
    std::set<uint32_t> released;
    for (const auto& asset : old) released.insert(asset->Handle().index);
    EXPECT_EQ(reused, released) << "every next asset took a slot an old one had released";
}

#if KEEL_ASSERTS
void DereferenceDestroyed() {
    Player player;
    auto* marker = SceneObject::Create("o")->AddComponent<Marker>();
    const Ref<Marker> ref(marker);
    Destroy(marker);
    player.Step(0.1F);
    std::printf("%d\n", ref->value);
}

void DereferenceNull() {
    const Ref<SceneObject> ref;
    std::printf("%p\n", static_cast<void*>(&*ref));
}

TEST(RefDeathTest, ArrowOrStarOnARefThatNamesNoLiveObjectAbortsNamingTheType) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DereferenceDestroyed(),
                 R"(Ref<keel::engine::\(anonymous namespace\)::Marker> dereferenced while it names no live object)");
    EXPECT_DEATH(DereferenceNull(), R"(Ref<keel::engine::SceneObject> dereferenced while it names no live object)");
}
#endif

#if defined(__SANITIZE_ADDRESS__)
int ReadAfterFree() {
    Player player;
    auto* marker = SceneObject::Create("o")->AddComponent<Marker>();
    Destroy(marker);
    player.Step(0.1F);
    return marker->value;  // the component's memory has been freed
}

TEST(RefDeathTest, AddressSanitizerCatchesAUseOfAFreedComponent) {
    EXPECT_DEATH(ReadAfterFree(), "heap-use-after-free");
}
#endif

}  // namespace
}  // namespace keel::engine
