/*
 * Turns a clip's JSON into typed fields and an event list ordered by time. FromJsonText applies
 * the size limits and parses, then the constructor checks the values and sorts, and AddEvent
 * relies on that order when it inserts.
 */
#include "engine/assets/AnimationClip.h"

#include <algorithm>

#include "engine/core/BoundedJson.h"

namespace keel::engine {

AnimationClip::AnimationClip(std::string name, nlohmann::json data)
    : Asset(kType, std::move(name)), data_(std::move(data)) {
    if (!data_.is_object()) throw AssetError("animation clip " + Name() + " is not a JSON object");
    try {
        length_ = data_.value("length", 0.0f);
        frameRate_ = data_.value("frameRate", 60.0f);
        loop_ = data_.value("loop", false);
        // A missing member takes its default, while one of the wrong type makes value() throw,
        // which the catch below turns into an AssetError.
        for (const auto& e : data_.value("events", nlohmann::json::array()))
            events_.push_back({e.value("time", 0.0f), e.value("function", ""), e.value("parameter", "")});
    } catch (const nlohmann::json::exception& e) {
        throw AssetError("animation clip " + Name() + ": " + e.what());
    }
    if (length_ < 0 || frameRate_ <= 0) throw AssetError("animation clip " + Name() + " has an invalid length");
    // The stable sort keeps events of equal time in their stored order.
    std::stable_sort(events_.begin(), events_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
}

void AnimationClip::AddEvent(AnimationEvent event) {
    // upper_bound finds the first later event: with times 1, 2, 2, 3, a new event at 2 goes in
    // before the 3.
    const auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                                     [](float time, const AnimationEvent& e) { return time < e.time; });
    events_.insert(at, std::move(event));
}

std::shared_ptr<AnimationClip> AnimationClip::FromJsonText(std::string name, std::string_view text) {
    auto read = ReadJson(text, {kMaxTextBytes, JsonLimits{}.maxDepth, kMaxValues});
    if (read.fault == JsonFault::NotJson) throw AssetError("animation clip " + name + " is not valid JSON");
    if (!read) throw AssetError("animation clip " + name + " " + read.detail);
    return std::make_shared<AnimationClip>(std::move(name), std::move(read.value));
}

}  // namespace keel::engine
