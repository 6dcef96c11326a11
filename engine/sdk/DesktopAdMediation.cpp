/*
 * Plays out scripted ad loads and shows, delivering successful results through RunInFrames so that
 * listeners hear of them in a later frame. A finished load sets loaded_, and a show uses it up.
 */
#include "engine/sdk/DesktopAdMediation.h"

#include <utility>

#include "engine/core/Installed.h"
#include "engine/sdk/RunInFrames.h"

namespace keel::engine {

AdMediation& AdMediation::Current() { return detail::Installed<AdMediation, DesktopAdMediation>::Current(); }
void AdMediation::Install(std::shared_ptr<AdMediation> sdk) {
    detail::Installed<AdMediation, DesktopAdMediation>::Install(std::move(sdk));
}

void DesktopAdMediation::Error(const std::string& text) const {
    if (listeners_.error) listeners_.error(text);
}

void DesktopAdMediation::Load(std::string_view unitId, bool expressRendering) {
    loads_.push_back({std::string(unitId), expressRendering});
    // The outcome is fixed when the load is requested, so later script changes do not affect it.
    // An empty unit id fails whatever the script says.
    const bool succeeds = script_.loadsSucceed && !unitId.empty();
    RunInFrames(script_.frames, [this, succeeds] {
        if (!succeeds) return Error("20001: no ad to fill");
        loaded_ = true;
        if (listeners_.loaded) listeners_.loaded();
    });
}

void DesktopAdMediation::Show() {
    ++shows_;
    if (!loaded_) return Error("40003: no ad is loaded");
    // Cleared at once, not with the reward, so a second Show needs another finished load.
    loaded_ = false;
    const bool verified = script_.rewardVerified;
    RunInFrames(1, [this, verified] {
        if (verified && listeners_.rewardVerified) listeners_.rewardVerified();
    });
}

}  // namespace keel::engine
