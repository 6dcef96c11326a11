// The sample game's screens and the player's progress. The game opens on the login screen; its
// button logs in through the login kit (the desktop stand-in on a desktop) and, once the kit has
// given the player's profile, the login screen slides away to the lobby, which shows the name,
// the coins, the settings, the connection to the game server with its round-trip time and the
// leaderboard the server sent. In the lobby a rewarded video (the ad-mediation stand-in) grants
// kAdReward coins (with a chime), the sound and transport switches change the settings (every
// button clicks, while the sound is on), the copy button puts the player's record on the clipboard, and "开始游戏"
// slides the lobby away and starts a round (GameRound). Coins and settings live in the player cache, so a restart finds
// them; a JSON save in the data folder, written with the file helpers after every round, keeps the rounds played and
// the best round.
//
// With "autoplay" (demos, tests) the login is pressed after a moment and a round starts after
// "lobbySeconds" in the lobby.
//
// Log lines: "game: restored N coins, sound on|off, transport tcp|kcp", "game: logged in as NAME",
// "game: the ad granted N coins", "game: copied \"TEXT\"" (the copy button: the player's record
// goes to the clipboard, the desktop's in a window), "game: round over, N coins", "game: saved game-save.json
// (N rounds)", "game: the save has N rounds, saved DATE", "game: screen login|lobby|game at frame N" ("lobby in full"
// once the login screen is gone, "game in full" once the lobby is), "game: content release N with M
// bundles on the server" (the lobby reads the content server's manifest with the web helpers).
#include "apps/logic-sample/GameFlow.h"

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/logic-sample/GameEffects.h"
#include "apps/logic-sample/GameNet.h"
#include "apps/logic-sample/GameParts.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/sdk/LoginKit.h"
#include "engine/ui/UIRect.h"
#include "shell/core/DeviceHelpers.h"
#include "shell/core/FilesJson.h"
#include "shell/core/Format.h"
#include "shell/core/Settings.h"
#include "shell/core/WebHelpers.h"
#include "shell/frame/TaskHelper.h"
#include "shell/platform/AdHelper.h"
#include "shell/platform/LoginInvoker.h"
#include "shell/startup/Const.h"
#include "shell/startup/ContentServers.h"
#include "shell/tween/Ease.h"
#include "shell/tween/TweenEx.h"
#include "shell/tween/TweenState.h"

namespace logic_sample {

using keel::engine::Log;
using keel::engine::SceneObject;

namespace {

constexpr int64_t kAdReward = 200;
constexpr std::string_view kSaveFile = "game-save.json";
constexpr std::string_view kReleasePath = "server/UpdateManifest.txt";  // the web helpers' cache key
constexpr float kSlideSeconds = 0.45F;
constexpr float kOffScreen = 760;  // more than the 720-pixel window: the slid screen is gone

// "1 round", "2 rounds".
std::string Rounds(int n) { return fmt::format("{} {}", n, n == 1 ? "round" : "rounds"); }

void LogScreen(std::string_view name) {
    Log::Info(fmt::format("game: screen {} at frame {}", name, keel::engine::Time::FrameCount()));
}

}  // namespace

void GameFlow::Deserialize(const nlohmann::json& fields) {
    autoplay_ = fields.value("autoplay", autoplay_);
    lobbySeconds_ = fields.value("lobbySeconds", lobbySeconds_);
}

void GameFlow::Start() {
    instance = this;
    SceneObject& root = GetSceneObject();
    Sounds::Use(root.GetComponent<keel::TaskHelper>());
    login_ = Find(root, "Login");
    lobby_ = Find(root, "Lobby");
    if (!login_ || !lobby_) {
        Log::Error("game: the login or lobby screen is missing");
        return;
    }
    Log::Info(fmt::format("game: restored {} coins, sound {}, transport {}", Wallet::Coins(),
                          Wallet::SoundOn() ? "on" : "off", Wallet::Transport()));
    ReadSave();
    ReadRelease();
    Wallet::changed = [self = keel::engine::Ref<GameFlow>(this)] {
        if (self) self->ShowProfile();
    };

    // The ad SDK: a helper component keeps one rewarded video loaded. Without ad settings
    // (ad.AppId, ad.UnitID) the sample's own placement is used.
    const auto settings = keel::Settings::Current();
    if (settings->adAppId.empty()) keel::AdHelper::AppId = "keel-sample";
    if (settings->adUnitID.empty()) keel::AdHelper::UnitID = "keel-sample-rewarded";
    keel::AdHelper::ListenError([self = keel::engine::Ref<GameFlow>(this)](const std::string& error) {
        Log::Warning("game: the ad failed: " + error);
        if (self) SetLabel(self->GetSceneObject(), "Lobby/ProfileCard/txtAdStatus", "广告: " + error);
    });
    ads_ = root.AddComponent<keel::AdHelper>();
    keel::AdHelper::InitSDK();
    keel::AdHelper::onCached = [self = keel::engine::Ref<GameFlow>(this)] {
        if (self) SetLabel(self->GetSceneObject(), "Lobby/ProfileCard/txtAdStatus", "广告已就绪");
    };

    keel::LoginInvoker::tapCallBack = [self = keel::engine::Ref<GameFlow>(this)](
                                          const keel::engine::AccessToken&, const keel::engine::LoginProfile& profile) {
        if (self) self->LoggedIn(profile.name);
    };
    keel::LoginInvoker::onError = [self = keel::engine::Ref<GameFlow>(this)](const std::string& error) {
        if (self) SetLabel(self->GetSceneObject(), "Login/txtLoginStatus", "登录失败: " + error);
    };

    OnClick(root, "Login/btnLogin", [this] { PressLogin(); });
    OnClick(root, "Lobby/ProfileCard/btnAd", [this] { WatchAd(); });
    OnClick(root, "Lobby/ProfileCard/btnSound", [this] {
        Wallet::SetSoundOn(!Wallet::SoundOn());
        Log::Info(fmt::format("game: sound {}", Wallet::SoundOn() ? "on" : "off"));
        Sounds::FollowSetting();
        ShowProfile();
    });
    OnClick(root, "Lobby/ProfileCard/btnTransport", [this] {
        Wallet::SetTransport(Wallet::Transport() == "tcp" ? "kcp" : "tcp");
        Log::Info(fmt::format("game: transport {}", Wallet::Transport()));
        ShowProfile();
        if (GameNet::instance) GameNet::instance->Connect(Wallet::Transport());
    });
    OnClick(root, "Lobby/ProfileCard/btnPlay", [this] { Play(); });
    OnClick(root, "Lobby/ProfileCard/btnCopy", [this] { CopyRecord(); });
    ShowProfile();
    LogScreen("login");
    if (autoplay_)
        keel::TaskHelper::NewTask(600, [self = keel::engine::Ref<GameFlow>(this)] {
            if (self) self->PressLogin();
        });
}

void GameFlow::PressLogin() {
    if (loggingIn_) return;
    loggingIn_ = true;
    SetLabel(GetSceneObject(), "Login/txtLoginStatus", "正在登录…");
    keel::LoginInvoker::Login();
}

// The content release on the server, as the lobby's corner shows it: the manifest fetched with the
// web helpers (kept in their cache by path) and read as JSON. Nothing is shown when it cannot be had.
void GameFlow::ReadRelease() {
    const std::vector<std::string> servers = keel::ContentServers::Split(keel::Const::updateUrl);
    if (servers.empty()) return;
    StartRoutine([](keel::engine::Ref<GameFlow> self, std::string url) -> keel::engine::Routine {
        // The helpers keep one download per path for the process: a second start reads the first.
        if (!keel::UtilsExtend::GetFileData(kReleasePath))
            co_await keel::UtilsExtend::DownlodFile(std::string(kReleasePath), url + "/Android/UpdateManifest.txt");
        const auto manifest = keel::UtilsExtend::CachedJson(kReleasePath);
        if (!self || !manifest || !manifest->is_object()) co_return;
        const int64_t version = manifest->value("Version", int64_t{-1});
        const auto items = manifest->find("Items");
        const size_t bundles = items != manifest->end() && items->is_structured() ? items->size() : 0;
        Log::Info(fmt::format("game: content release {} with {} bundles on the server", version, bundles));
        SetLabel(self->GetSceneObject(), "Lobby/txtRelease",
                 fmt::format("内容版本 {} · {} 个资源包", version, bundles));
    }(keel::engine::Ref<GameFlow>(this), "http://" + servers.front()));
}

void GameFlow::LoggedIn(const std::string& name) {
    playerName = name.empty() ? "Player" : name;
    Log::Info(fmt::format("game: logged in as {}", playerName));
    ShowProfile();
    if (GameNet::instance) GameNet::instance->Connect(Wallet::Transport());
    // The login screen slides up and out, easing in, and is switched off once gone.
    if (auto* rect = keel::engine::UIRect::Of(*login_)) {
        keel::MyTween::TweenEx::DoAnchorPostion3DMove(*rect, {0, kOffScreen, 0}, kSlideSeconds, true)
            ->SetEaseType(keel::MyTween::Ease::EaseType::BackIn)
            .OnComplete([login = login_] {
                if (login) login->SetActive(false);
                LogScreen("lobby in full");
            });
    }
    LogScreen("lobby");
    if (autoplay_)
        keel::TaskHelper::NewTask(lobbySeconds_ * 1000, [self = keel::engine::Ref<GameFlow>(this)] {
            if (self) self->Play();
        });
}

void GameFlow::WatchAd() {
    if (!ads_) return;
    ads_->ShowAd(
        [self = keel::engine::Ref<GameFlow>(this)] {
            if (!self) return;
            Wallet::AddCoins(kAdReward);
            Log::Info(fmt::format("game: the ad granted {} coins", kAdReward));
            SetLabel(self->GetSceneObject(), "Lobby/ProfileCard/txtAdStatus",
                     fmt::format("奖励 +{} 金币 · 下一个广告加载中", kAdReward));
            Sounds::Play(Sounds::kReward);
            if (self->ads_) self->ads_->loadAd();
        },
        [self = keel::engine::Ref<GameFlow>(this)](const std::string& error) {
            if (self) SetLabel(self->GetSceneObject(), "Lobby/ProfileCard/txtAdStatus", error);
        });
}

void GameFlow::Play() {
    if (playing_ || playerName.empty()) return;
    playing_ = true;
    if (auto* rect = keel::engine::UIRect::Of(*lobby_)) {
        keel::MyTween::TweenEx::DoAnchorPostion3DMove(*rect, {0, -kOffScreen, 0}, kSlideSeconds, true)
            ->SetEaseType(keel::MyTween::Ease::EaseType::CubicIn)
            .OnComplete([lobby = lobby_] {
                if (lobby) lobby->SetActive(false);
                LogScreen("game in full");
            });
    }
    LogScreen("game");
    if (onPlay) onPlay();
}

void GameFlow::RoundOver(int64_t coins) {
    playing_ = false;
    ++rounds_;
    if (coins > Wallet::BestRound()) Wallet::SetBestRound(coins);
    Log::Info(fmt::format("game: round over, {} coins", coins));
    WriteSave(coins);
    ShowProfile();
    if (GameNet::instance) GameNet::instance->RequestBoard();
    // The lobby comes back from below, overshooting a little.
    lobby_->SetActive(true);
    if (auto* rect = keel::engine::UIRect::Of(*lobby_)) {
        rect->SetAnchoredPosition({0, -kOffScreen});
        keel::MyTween::TweenEx::DoAnchorPostion3DMove(*rect, {0, 0, 0}, kSlideSeconds, true)
            ->SetEaseType(keel::MyTween::Ease::EaseType::BackOut);
    }
    LogScreen("lobby");
    if (autoplay_)
        keel::TaskHelper::NewTask(lobbySeconds_ * 1000, [self = keel::engine::Ref<GameFlow>(this)] {
            if (self) self->Play();
        });
}

void GameFlow::CopyRecord() const {
    // "NAME · 最佳一局 N 金币 · 已玩 N 局", to paste into a chat.
    const std::string record = fmt::format("{} · 最佳一局 {} 金币 · 已玩 {} 局",
                                           playerName.empty() ? "未登录" : playerName, Wallet::BestRound(), rounds_);
    keel::UtilsExtend::CopyToClibord(record);
    Log::Info(fmt::format("game: copied \"{}\"", record));
    SetLabel(GetSceneObject(), "Lobby/ProfileCard/btnCopy/label", "已复制战绩");
}

void GameFlow::OnDestroy() { Sounds::Use(nullptr); }

void GameFlow::ShowProfile() const {
    const SceneObject& root = GetSceneObject();
    SetLabel(root, "Lobby/ProfileCard/txtPlayer", playerName.empty() ? "未登录" : "玩家 " + playerName);
    SetLabel(root, "Lobby/ProfileCard/txtCoins", "金币 " + keel::UtilsExtend::NumShowChinese(Wallet::Coins()));
    SetLabel(root, "Lobby/ProfileCard/btnSound/label", Wallet::SoundOn() ? "音效: 开" : "音效: 关");
    SetLabel(root, "Lobby/ProfileCard/btnTransport/label", Wallet::Transport() == "kcp" ? "线路: KCP" : "线路: TCP");
    SetLabel(root, "Lobby/ProfileCard/txtBest",
             fmt::format("最佳一局 {} 金币 · 已玩 {} 局", keel::UtilsExtend::NumSplit(Wallet::BestRound()), rounds_));
    SetLabel(root, "txtWallet", "金币 " + keel::UtilsExtend::NumShowChinese(Wallet::Coins()));
}

void GameFlow::ReadSave() {
    try {
        if (!std::filesystem::exists(keel::UtilsExtend::DataFilePath(kSaveFile))) return;
        if (const auto save = keel::UtilsExtend::ReadDataJson(kSaveFile)) {
            rounds_ = save->value("rounds", 0);
            Log::Info(fmt::format("game: the save has {}, saved {}", Rounds(rounds_),
                                  keel::UtilsExtend::TimeStampeToDateTimeString(save->value("savedAt", int64_t{0}))));
        }
    } catch (const std::exception& e) {
        Log::Warning(fmt::format("game: the save could not be read: {}", e.what()));
    }
}

void GameFlow::WriteSave(int64_t lastRound) const {
    const nlohmann::json save{{"player", playerName},     {"rounds", rounds_},
                              {"lastRound", lastRound},   {"bestRound", Wallet::BestRound()},
                              {"coins", Wallet::Coins()}, {"savedAt", keel::UtilsExtend::CurTimeOfSeconds()}};
    try {
        keel::UtilsExtend::WriterDecoder(kSaveFile, save);
        Log::Info(fmt::format("game: saved {} ({})", kSaveFile, Rounds(rounds_)));
        SetLabel(GetSceneObject(), "Lobby/ProfileCard/txtSave",
                 fmt::format("存档 {} · {}", kSaveFile,
                             keel::UtilsExtend::TimeStampeToDateTimeString(save["savedAt"].get<int64_t>())));
    } catch (const std::exception& e) {
        Log::Error(fmt::format("game: the save could not be written: {}", e.what()));
    }
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<GameFlow>("GameFlow");
    return true;
}();
}  // namespace

}  // namespace logic_sample
