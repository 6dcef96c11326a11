#pragma once
// The placement of a scene object: local position, rotation and scale relative to its parent,
// and the ordered list of its children. World values are derived through the parent chain.
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace keel::engine {

class SceneObject;

class Node {
public:
    explicit Node(SceneObject& owner) : owner_(owner) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    SceneObject& GetSceneObject() const { return owner_; }

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) { localPosition_ = p; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) { localRotation_ = q; }
    Vector3 LocalEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { localRotation_ = Quaternion::Euler(degrees); }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) { localScale_ = s; }

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    // The world scale as the product of the scales up the chain (rotation is not folded in).
    Vector3 LossyScale() const;
    // A point in this node's space to world space, and back.
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    Node* Parent() const { return parent_; }
    Node& Root();
    // Re-parents (nullptr makes a root). With keepWorldPosition the world position, rotation and
    // scale stay as they were; without, the local values stay. Parenting to a descendant is refused.
    void SetParent(Node* parent, bool keepWorldPosition = true);
    bool IsChildOf(const Node& ancestor) const;

    int ChildCount() const { return static_cast<int>(children_.size()); }
    Node* GetChild(int index) const;
    const std::vector<Node*>& Children() const { return children_; }
    // A descendant by a path of child names separated by "/", e.g. "pgsDownloader/val".
    Node* Find(std::string_view path) const;

    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

private:
    friend class World;
    void Detach();

    SceneObject& owner_;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_{1, 1, 1};
};

}  // namespace keel::engine
