/*
 * Attaches click handlers to buttons found by path and keeps the player's coins and settings in
 * the player cache. Wallet holds no copy of these values: getters read the cache on each call and
 * setters write straight to it. Of the setters, only AddCoins notifies through changed.
 */
#include "apps/logic-sample/GameParts.h"

#include <fmt/format.h>

#include "apps/logic-sample/GameEffects.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "shell/frame/PlayerCache.h"

namespace logic_sample {

namespace {
constexpr std::string_view kCoins = "game.coins";
constexpr std::string_view kSound = "game.soundOff";  // absent: sound on
constexpr std::string_view kTransport = "game.transport";
constexpr std::string_view kBest = "game.bestRound";
}  // namespace

void OnClick(const keel::engine::SceneObject& from, std::string_view path, std::function<void()> onClick) {
    auto* button = Part<keel::engine::Button>(from, path);
    if (button == nullptr) {
        keel::engine::Log::Error(fmt::format("game: no button {}", path));
        return;
    }
    // The click sound follows the action, so that switching the sound on is heard and switching it
    // off is not.
    button->OnClick().AddListener([onClick = std::move(onClick)] {
        onClick();
        Sounds::Play(Sounds::kClick, 0.6F);
    });
}

int64_t Wallet::Coins() { return keel::PlayerCache::RestoreInQuarn<int64_t>(kCoins); }

void Wallet::AddCoins(int64_t amount) {
    // The new total is stored before changed runs, so a listener that calls Coins() reads the
    // updated amount.
    keel::PlayerCache::StoreInQuarn(kCoins, Coins() + amount);
    if (changed) changed();
}

bool Wallet::SoundOn() { return !keel::PlayerCache::RestoreInQuarn<bool>(kSound); }

// The key holds the opposite of the argument: SetSoundOn(true) stores false.
void Wallet::SetSoundOn(bool on) { keel::PlayerCache::StoreInQuarn(kSound, !on); }

std::string Wallet::Transport() {
    // Any stored text other than exactly "kcp" reads as "tcp", so callers get one of two values
    // although SetTransport stores its argument unchecked.
    return keel::PlayerCache::RestoreInQuarn<std::string>(kTransport) == "kcp" ? "kcp" : "tcp";
}

void Wallet::SetTransport(std::string_view transport) { keel::PlayerCache::StoreInQuarn(kTransport, transport); }

int64_t Wallet::BestRound() { return keel::PlayerCache::RestoreInQuarn<int64_t>(kBest); }

void Wallet::SetBestRound(int64_t coins) { keel::PlayerCache::StoreInQuarn(kBest, coins); }

}  // namespace logic_sample
