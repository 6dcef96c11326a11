#pragma once
// An object in the scene: a name, a tag, an active flag, a Node for its placement in the
// hierarchy, and its components. Created with SceneObject::Create into the running Player's
// world, which owns it; Destroy removes it (with its children) at the end of the frame.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/detail/PassList.h"
#include "engine/core/detail/PassWalks.h"

namespace keel::engine {

class World;

class SceneObject final : public Object {
public:
    // A new active object under parent (nullptr: a root of the active scene).
    static SceneObject* Create(std::string name = "New Object", SceneObject* parent = nullptr);
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Activation changes propagate through the children: OnEnable/OnDisable (and a pending Awake)
    // run on every component whose object changes state in the hierarchy.
    void SetActive(bool active);

    Node& GetNode() { return node_; }
    const Node& GetNode() const { return node_; }
    SceneObject* Parent() const;

    // Keeps a root object (and its children) alive across scene loads.
    void DontDestroyOnLoad() { surviveSceneLoad_ = true; }
    bool SurvivesSceneLoad() const { return surviveSceneLoad_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        // Only components that declare Update/LateUpdate are visited by those passes of the frame.
        constexpr bool updates = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        constexpr bool lateUpdates = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
        Attach(std::move(component), updates ? &detail::PassWalks::Update : nullptr,
               lateUpdates ? &detail::PassWalks::LateUpdate : nullptr);
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->IsDestroying()) found.push_back(t);
        return found;
    }
    // This object's component of type T, else the nearest ancestor's.
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o != nullptr; o = o->Parent())
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren() const {
        if (T* t = GetComponent<T>()) return t;
        for (const Node* child : node_.Children())
            if (T* t = child->GetSceneObject().GetComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <class T, class... Args>
    T* GetOrAddComponent(Args&&... args) {
        if (T* t = GetComponent<T>()) return t;
        return AddComponent<T>(std::forward<Args>(args)...);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class World;
    friend class Node;
    SceneObject(World& world, std::string name);
    void Attach(std::unique_ptr<Component> component, detail::PassWalk update, detail::PassWalk lateUpdate);
    void OnHierarchyActivationChanged(bool wasActive);
    void RefreshActivation();

    World& world_;
    std::string name_;
    std::string tag_ = "Untagged";
    Node node_{*this};
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool surviveSceneLoad_ = false;
};

// Deferred destruction: carried out at the end of the current frame. Destroying an object
// destroys its children and components; a destroyed object's Refs read as missing.
void Destroy(SceneObject* object);
void Destroy(Component* component);

}  // namespace keel::engine
