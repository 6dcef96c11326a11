/*
 * Fires one callback record and tells the caller whether to drop it.
 */
#include "shell/ui/EventFrame.h"

#include "engine/core/Log.h"

namespace keel {

bool EventFrame::Invoke() const {
    if (!a) {
        engine::Log::Error("empty");
        return true;
    }
    a();
    return invokeDel;
}

}  // namespace keel
