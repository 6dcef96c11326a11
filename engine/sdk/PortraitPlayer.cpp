/*
 * Tracks portrait clips by start time instead of updating them each frame: a playback works out
 * from the clock whether it still runs. The player keeps the playbacks it started so that it can
 * stop them by layer or all at once.
 */
#include "engine/sdk/PortraitPlayer.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace keel::engine {

namespace {

[[maybe_unused]] const bool kRegistered = RegisterGlobally<PortraitPlayer>();

}  // namespace

bool PortraitPlayback::IsPlaying() const {
    if (stopped_ || !clip_ || clip_->length <= 0) return false;
    // A clip of length 2 started at 10 plays at 11.9 but no longer at 12.
    return Time::ElapsedTimeAsDouble() - startedAt_ < static_cast<double>(clip_->length);
}

void PortraitPlayer::AddAnimation(std::shared_ptr<const PortraitAnimation> clip) {
    // Null clips are kept out because the lookup by name reads every entry.
    if (clip) animations_.push_back(std::move(clip));
}

std::shared_ptr<PortraitPlayback> PortraitPlayer::Play(std::shared_ptr<const PortraitAnimation> clip, int layer,
                                                       PortraitBlend /*blend*/, bool stopSameLayer) {
    // Finished playbacks are dropped here, which keeps the list from growing with every play.
    std::erase_if(playbacks_, [](const auto& p) { return !p->IsPlaying(); });
    if (stopSameLayer) {
        for (const auto& p : playbacks_)
            if (p->Layer() == layer) p->Stop();
        std::erase_if(playbacks_, [layer](const auto& p) { return p->Layer() == layer; });
    }
    auto playback = std::make_shared<PortraitPlayback>(std::move(clip), layer, Time::ElapsedTimeAsDouble());
    playbacks_.push_back(playback);
    return playback;
}

std::shared_ptr<PortraitPlayback> PortraitPlayer::Play(std::string_view name, int layer, PortraitBlend blend,
                                                       bool stopSameLayer) {
    // With duplicate names, the clip added first is chosen.
    const auto found = std::ranges::find_if(animations_, [name](const auto& a) { return a->name == name; });
    if (found == animations_.end()) return nullptr;
    return Play(*found, layer, blend, stopSameLayer);
}

void PortraitPlayer::StopAll() {
    for (const auto& p : playbacks_) p->Stop();
    playbacks_.clear();
}

}  // namespace keel::engine
