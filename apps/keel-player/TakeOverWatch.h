#pragma once
// Watches the hand-over to the logic module. At the end of the first frame of scene "main" the
// module must be loaded and "Canvas" created; otherwise the player cannot go on (nothing would
// ever quit it), so the watch keeps the reason — the last error logged, such as a missing scripts
// bundle, module or "Canvas" template — and quits the player.
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace keel::player {

class LastErrorLog;

class TakeOverWatch : public engine::Component {
public:
    TakeOverWatch();
    ~TakeOverWatch() override;

    void LateUpdate() override;

    // Set once the hand-over was seen to fail: why.
    const std::string& Failure() const { return failure_; }
    bool Failed() const { return !failure_.empty(); }

private:
    std::shared_ptr<LastErrorLog> log_;
    bool checked_ = false;
    std::string failure_;
};

}  // namespace keel::player
