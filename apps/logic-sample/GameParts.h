#pragma once
// What the sample game's components share: finding parts of the tree by path, the player's
// wallet and settings (kept in the player cache, so they survive restarts), and the screens the
// game moves between.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"

namespace logic_sample {

// The component of type T on the object at path below (or at) from; nullptr when either is missing.
template <class T>
T* Part(const keel::engine::SceneObject& from, std::string_view path) {
    const auto* node = path.empty() ? &from.GetNode() : from.GetNode().Find(path);
    return node != nullptr ? node->GetSceneObject().GetComponent<T>() : nullptr;
}

inline keel::engine::SceneObject* Find(const keel::engine::SceneObject& from, std::string_view path) {
    const auto* node = from.GetNode().Find(path);
    return node != nullptr ? &node->GetSceneObject() : nullptr;
}

inline void SetLabel(const keel::engine::SceneObject& from, std::string_view path, std::string text) {
    if (auto* label = Part<keel::engine::TextLabel>(from, path)) label->SetText(std::move(text));
}

// Calls onClick when the Button at path is clicked, then plays the click sound; logs an error when
// there is no such button.
void OnClick(const keel::engine::SceneObject& from, std::string_view path, std::function<void()> onClick);

// The player's coins and settings, read from the player cache at start and written back on every
// change. Main thread.
class Wallet {
public:
    static int64_t Coins();
    static void AddCoins(int64_t amount);
    static bool SoundOn();
    static void SetSoundOn(bool on);
    // The game server's transport: "tcp" or "kcp".
    static std::string Transport();
    static void SetTransport(std::string_view transport);
    static int64_t BestRound();
    static void SetBestRound(int64_t coins);
    // Called after every change of the coins (the lobby and the game show them).
    static inline std::function<void()> changed;
};

// The player's name once logged in (empty before).
inline std::string playerName;

}  // namespace logic_sample
