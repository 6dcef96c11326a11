#pragma once
// Clips the UI below it to its own rectangle: what lies outside is neither drawn nor hit.
// Scroll view viewports carry one. Nested masks intersect.
#include <string_view>

#include "engine/core/Component.h"

namespace keel::engine {

class RectMask : public Component {
public:
    static constexpr std::string_view kTypeName = "RectMask";
};

}  // namespace keel::engine
