/*
 * Keeps local placement and links between nodes, and works out world values by walking up the
 * parents on every call, so nothing cached can go stale. Setters for world values convert them to
 * local ones through the current parent. Changing parents rewires both sides of the link, restores
 * the world placement if asked, and then tells the owner.
 */
#include "engine/core/Node.h"

#include <algorithm>

#include "engine/core/SceneObject.h"

namespace keel::engine {
namespace {

// An axis scaled to zero has lost its coordinate; 0 stands in for it instead of an infinity or
// NaN.
float SafeDivide(float a, float b) { return b == 0 ? 0 : a / b; }

}  // namespace

Vector3 Node::Position() const { return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Node::SetPosition(Vector3 world) {
    localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Node::Rotation() const { return parent_ != nullptr ? parent_->Rotation() * localRotation_ : localRotation_; }

void Node::SetRotation(Quaternion world) {
    localRotation_ = parent_ != nullptr ? parent_->Rotation().Inverse() * world : world;
}

Vector3 Node::LossyScale() const {
    return parent_ != nullptr ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

Vector3 Node::TransformPoint(Vector3 local) const {
    // Scale, then rotate, then move. Unrotated at (10, 0, 0) with scale 2, the local point (1, 0,
    // 0) becomes (12, 0, 0) in the parent.
    const Vector3 inParent = localRotation_ * Vector3::Scale(local, localScale_) + localPosition_;
    return parent_ != nullptr ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Node::InverseTransformPoint(Vector3 world) const {
    // Undoes the steps in reverse, outermost parent first: x = 12 above goes back to (12 - 10) / 2
    // = 1.
    const Vector3 inParent = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
    const Vector3 unrotated = localRotation_.Inverse() * (inParent - localPosition_);
    return {SafeDivide(unrotated.x, localScale_.x), SafeDivide(unrotated.y, localScale_.y),
            SafeDivide(unrotated.z, localScale_.z)};
}

Node& Node::Root() {
    Node* n = this;
    while (n->parent_ != nullptr) n = n->parent_;
    return *n;
}

bool Node::IsChildOf(const Node& ancestor) const {
    for (const Node* n = this; n != nullptr; n = n->parent_)
        if (n == &ancestor) return true;
    return false;
}

void Node::SetParent(Node* parent, bool keepWorldPosition) {
    if (parent == parent_) return;
    // A node counts as its own child here, so parenting to itself is refused too; either would
    // close a loop and the walks up the chain would never end.
    if (parent != nullptr && parent->IsChildOf(*this)) return;
    // Read before Detach, since these values depend on the old parent.
    const Vector3 worldPosition = Position();
    const Quaternion worldRotation = Rotation();
    const Vector3 worldScale = LossyScale();
    const bool wasActive = owner_.ActiveInHierarchy();

    Detach();
    parent_ = parent;
    if (parent_ != nullptr) parent_->children_.push_back(this);

    if (keepWorldPosition) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const Vector3 parentScale = parent_ != nullptr ? parent_->LossyScale() : Vector3::One();
        // A world scale of 6 under a parent scale of 2 becomes a local 3.
        localScale_ = {SafeDivide(worldScale.x, parentScale.x), SafeDivide(worldScale.y, parentScale.y),
                       SafeDivide(worldScale.z, parentScale.z)};
    }
    owner_.OnHierarchyActivationChanged(wasActive);
}

void Node::Detach() {
    if (parent_ == nullptr) return;
    std::erase(parent_->children_, this);
    parent_ = nullptr;
}

Node* Node::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

Node* Node::Find(std::string_view path) const {
    const Node* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" equals "a/b", and an empty path gives this node
        // itself.
        if (name.empty()) continue;
        const auto it = std::find_if(current->children_.begin(), current->children_.end(),
                                     [&](const Node* c) { return c->owner_.Name() == name; });
        // Only the first child of a name is followed; a later one with the same name is not tried.
        if (it == current->children_.end()) return nullptr;
        current = *it;
    }
    return const_cast<Node*>(current);
}

int Node::GetSiblingIndex() const {
    if (parent_ == nullptr) return 0;
    const auto& siblings = parent_->children_;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Node::SetSiblingIndex(int index) {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    std::erase(siblings, this);
    // The index counts places after removal: in A, B, C, moving A to 1 gives B, A, C, and moving
    // it to 9 clamps to 2 and gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Node::SetAsLastSibling() {
    if (parent_ != nullptr) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

}  // namespace keel::engine
