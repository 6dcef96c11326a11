#pragma once
// A marker component with no state and no behaviour of its own.
#include "engine/core/Component.h"

namespace keel {

class EditorStart : public engine::Component {};

}  // namespace keel
