#pragma once
// Watches the hand-over to the logic module. At the end of the first frame of scene "main" the
// module must be loaded and "Canvas" created; otherwise the player cannot go on (nothing would
// ever quit it), so the watch keeps the reason and quits the player. The reason is the first
// errors logged once scene "Update" is unloaded (where the hand-over starts), the root cause
// first: a missing scripts bundle, module or "Canvas" template, then what followed from it.
// An exception out of the Start of "Canvas" (the root component, where the module takes over)
// fails the hand-over as well, named with the module: the game would go on half-started.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/SceneManager.h"

namespace keel::player {

class FirstErrorLog;

class TakeOverWatch : public engine::Component {
public:
    TakeOverWatch();
    ~TakeOverWatch() override;

    void LateUpdate() override;

    // Set once the hand-over was seen to fail: why.
    const std::string& Failure() const { return failure_; }
    bool Failed() const { return !failure_.empty(); }

private:
    std::shared_ptr<FirstErrorLog> log_;
    engine::SceneManager::SubscriptionId unloadedSubscription_ = 0;
    bool checked_ = false;
    // When the module took over (real time), while its release's trial runs.
    std::optional<double> tookOverAt_;
    std::string failure_;
};

}  // namespace keel::player
