#pragma once
// Tells when the renderer on this object comes into any camera's view (onVisable) and when it
// leaves every camera's view (onInvisable).
#include <functional>

#include "engine/core/Component.h"
#include "engine/scene/VisibilityHandler.h"

namespace keel {

class ListenVisable : public engine::Component, public engine::VisibilityHandler {
public:
    static constexpr std::string_view kTypeName = "ListenVisable";

    std::function<void()> onVisable;
    std::function<void()> onInvisable;

    void OnBecameVisible() override {
        if (onVisable) onVisable();
    }
    void OnBecameInvisible() override {
        if (onInvisable) onInvisable();
    }
};

}  // namespace keel
