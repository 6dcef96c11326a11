#pragma once
// The build list of scenes and scene switching. LoadScene takes effect at the next frame
// boundary. In single mode it destroys every root object not marked to survive scene loads,
// fires scene-unloaded for the old scene, builds the new one and fires scene-loaded, in that
// order. Handlers may unsubscribe (themselves or others) while being called.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keel::engine {

class SceneObject;
class World;
struct TimeState;

struct Scene {
    std::string name;
    int buildIndex = -1;
    bool IsValid() const { return buildIndex >= 0; }
    bool operator==(const Scene&) const = default;
};

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    using Builder = std::function<void()>;
    using SubscriptionId = uint64_t;
    using LoadedHandler = std::function<void(const Scene&, LoadSceneMode)>;
    using UnloadedHandler = std::function<void(const Scene&)>;

    // The scene manager of the running Player.
    static SceneManager& Current();

    // Appends a scene to the build list; returns its build index.
    int AddScene(std::string name, Builder build);
    int SceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }

    // Requests a load; an index outside the build list is logged at error level and ignored.
    void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    bool LoadPending() const { return pending_.has_value(); }

    const Scene& GetActiveScene() const { return active_; }
    // Root objects of the active scene (objects marked to survive scene loads are not in it).
    std::vector<SceneObject*> GetRootObjects() const;

    SubscriptionId AddSceneLoaded(LoadedHandler handler);
    void RemoveSceneLoaded(SubscriptionId id);
    SubscriptionId AddSceneUnloaded(UnloadedHandler handler);
    void RemoveSceneUnloaded(SubscriptionId id);

    // Carried out by the Player at a frame boundary.
    void ApplyPendingLoad(World& world, TimeState& time);

private:
    template <class H>
    struct Subscription {
        SubscriptionId id;
        H handler;
    };
    template <class H, class... Args>
    static void Fire(std::vector<Subscription<H>>& subs, const Args&... args);

    struct Entry {
        std::string name;
        Builder build;
    };
    struct Request {
        int index;
        LoadSceneMode mode;
    };
    std::vector<Entry> buildList_;
    std::optional<Request> pending_;
    Scene active_;
    std::vector<Subscription<LoadedHandler>> loaded_;
    std::vector<Subscription<UnloadedHandler>> unloaded_;
    SubscriptionId nextId_ = 1;
};

}  // namespace keel::engine
