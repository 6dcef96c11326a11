#pragma once
// A component that wants to know when a renderer on its own object comes into any camera's view
// or leaves every camera's view derives from this as well as from Component. The renderer calls
// the hooks on each such component of its object, enabled or not, when its visibility changes.
namespace keel::engine {

class VisibilityHandler {
public:
    virtual ~VisibilityHandler() = default;
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
};

}  // namespace keel::engine
