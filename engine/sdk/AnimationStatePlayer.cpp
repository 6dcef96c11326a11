/*
 * Advances the playing states by the frame's delta time and reports those that reach their length.
 * Play and Update share one list, in which a state appears at most once.
 */
#include "engine/sdk/AnimationStatePlayer.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace keel::engine {

namespace {

[[maybe_unused]] const bool kRegistered = RegisterGlobally<AnimationStatePlayer>();

}  // namespace

void AnimationStatePlayer::Play(std::shared_ptr<AnimationState> state) {
    if (!state) return;
    // Dropping the old entry first makes a second Play a restart from 0 instead of a second run
    // with its own end callback.
    std::erase_if(playing_, [&](const Playing& p) { return p.state == state; });
    playing_.push_back({std::move(state), 0});
}

bool AnimationStatePlayer::IsPlaying(const AnimationState& state) const {
    return std::ranges::any_of(playing_, [&](const Playing& p) { return p.state.get() == &state; });
}

void AnimationStatePlayer::Update() {
    const float dt = Time::DeltaTime();
    std::vector<std::shared_ptr<AnimationState>> ended;
    std::erase_if(playing_, [&](Playing& p) {
        p.elapsed += dt;
        // With length 0.5 and frames of 0.25, the state ends on the second update, as 0.5 is no
        // longer below the length.
        if (p.elapsed < p.state->Length()) return false;
        ended.push_back(p.state);
        return true;
    });
    // After the list is settled: an end callback may play or stop states.
    for (const auto& state : ended)
        if (state->End) state->End();
}

}  // namespace keel::engine
