#pragma once
// The sample game's screens and the player's progress (see GameFlow.cpp).
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace keel {
class AdHelper;
}

namespace logic_sample {

class GameFlow : public keel::engine::Component {
public:
    static inline keel::engine::Ref<GameFlow> instance;
    // Called when a round begins (GameRound listens).
    std::function<void()> onPlay;

    // A round has ended with these coins collected.
    void RoundOver(int64_t coins);

    // "autoplay" (true/false), "lobbySeconds".
    void Deserialize(const nlohmann::json& fields);
    void Start() override;
    void OnDestroy() override;

private:
    void PressLogin();
    void LoggedIn(const std::string& name);
    void WatchAd();
    void Play();
    void ShowProfile() const;
    void CopyRecord() const;
    void ReadSave();
    void ReadRelease();
    void WriteSave(int64_t lastRound) const;

    bool autoplay_ = false;
    float lobbySeconds_ = 2;
    bool loggingIn_ = false;
    bool playing_ = false;
    int rounds_ = 0;
    keel::engine::Ref<keel::engine::SceneObject> login_;
    keel::engine::Ref<keel::engine::SceneObject> lobby_;
    keel::engine::Ref<keel::AdHelper> ads_;
};

}  // namespace logic_sample
