#include "shell/core/BetterListFrame.h"

#include "engine/core/Time.h"

namespace keel {

int BetterListFrame() { return static_cast<int>(engine::Time::FrameCount()); }

}  // namespace keel
