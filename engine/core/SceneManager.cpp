/*
 * Holds the list of loadable scenes and switches between them. LoadScene only records a request;
 * ApplyPendingLoad, which Player::Step calls before time advances, carries it out and tells the
 * subscribed handlers. Loaded and unloaded subscriptions take their ids from one counter, and Fire
 * calls handlers in the order they were added.
 */
#include "engine/core/SceneManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace keel::engine {

SceneManager& SceneManager::Current() { return Player::Current().Scenes(); }

int SceneManager::AddScene(std::string name, Builder build) {
    buildList_.push_back({std::move(name), std::move(build)});
    // The index is the position in the list. Entries are only ever appended, so an index checked
    // by LoadScene is still good when the load is carried out.
    return static_cast<int>(buildList_.size()) - 1;
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || buildIndex >= SceneCountInBuildSettings()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build list");
        return;
    }
    // The latest request wins: asking for scene 1 and then 2 before the next frame loads only 2.
    pending_ = Request{buildIndex, mode};
}

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    // With duplicate names the first one added is found; the later ones can be loaded only by
    // index.
    const auto it = std::find_if(buildList_.begin(), buildList_.end(), [&](const Entry& e) { return e.name == name; });
    if (it == buildList_.end()) {
        Log::Error("Scene '" + std::string(name) + "' is not in the build list");
        return;
    }
    LoadScene(static_cast<int>(it - buildList_.begin()), mode);
}

std::vector<SceneObject*> SceneManager::GetRootObjects() const {
    World* w = World::CurrentOrNull();
    return w != nullptr ? w->RootObjects(false) : std::vector<SceneObject*>{};
}

SceneManager::SubscriptionId SceneManager::AddSceneLoaded(LoadedHandler handler) {
    loaded_.push_back({nextId_, std::move(handler)});
    return nextId_++;
}

void SceneManager::RemoveSceneLoaded(SubscriptionId id) {
    // An id that is unknown or already removed matches nothing and has no effect.
    std::erase_if(loaded_, [id](const auto& s) { return s.id == id; });
}

SceneManager::SubscriptionId SceneManager::AddSceneUnloaded(UnloadedHandler handler) {
    unloaded_.push_back({nextId_, std::move(handler)});
    return nextId_++;
}

void SceneManager::RemoveSceneUnloaded(SubscriptionId id) {
    std::erase_if(unloaded_, [id](const auto& s) { return s.id == id; });
}

template <class H, class... Args>
void SceneManager::Fire(std::vector<Subscription<H>>& subs, const Args&... args) {
    // Walk a snapshot of the ids; a handler removed meanwhile is skipped.
    std::vector<SubscriptionId> ids;
    // A handler added during the walk is not in the snapshot, so it is first called for the next
    // event.
    for (const auto& s : subs) ids.push_back(s.id);
    for (SubscriptionId id : ids) {
        const auto it = std::find_if(subs.begin(), subs.end(), [id](const auto& s) { return s.id == id; });
        if (it == subs.end()) continue;
        H handler = it->handler;  // the subscription may be erased while it runs
        handler(args...);
    }
}

void SceneManager::ApplyPendingLoad(World& world, TimeState& time) {
    if (!pending_) return;
    const Request request = *pending_;
    // Cleared before any handler or builder runs, so a LoadScene call made by one of them stays
    // pending for the next frame instead of being wiped.
    pending_.reset();
    const Scene previous = active_;
    if (request.mode == LoadSceneMode::Single) {
        world.DestroySceneObjects();
        // The first load has no scene to report, as buildIndex starts at -1. Handlers called here
        // still get the old scene from GetActiveScene.
        if (previous.IsValid()) Fire(unloaded_, previous);
    }
    const Entry& entry = buildList_[static_cast<size_t>(request.index)];
    // Set before the build, so the builder already sees the new scene as active. An additive load
    // also makes its scene the active one.
    active_ = Scene{entry.name, request.index};
    time.sceneLoadedAt = time.elapsed;
    if (entry.build) entry.build();
    Fire(loaded_, active_, request.mode);
}

}  // namespace keel::engine
