/*
 * Keeps a rewarded video on hand, steered by two timestamps and a retry count. Start registers the
 * SDK listeners and requests the first load; a finished load stamps lastLoadTime, and showing the
 * ad zeroes it. Update lets AutoReload compare that stamp with the clock, so zero reads as an ad
 * far too old and brings on the next load.
 */
#include "shell/platform/AdHelper.h"

#include <chrono>
#include <utility>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/sdk/SigningUtility.h"
#include "shell/core/DeviceHelpers.h"
#include "shell/core/Settings.h"

namespace keel {
namespace {

constexpr int64_t kReloadEveryFrames = 60;

// Resolved on each call, so a UnitID assigned later takes effect at the next load.
std::string SettingOr(const std::string& field, std::string Settings::*setting) {
    return field.empty() ? (*Settings::Current()).*setting : field;
}

}  // namespace

engine::AdPrivacyConfig AdHelper::PrivacyConfig() {
    engine::AdPrivacyConfig privacy;
    privacy.limitPersonalAds = false;
    privacy.canUseLocation = false;
    privacy.longitude = 0.5;
    privacy.latitude = 0.5;
    privacy.notAdult = true;
    privacy.limitProgrammaticAds = false;
    privacy.limitCaid = false;
    privacy.canUsePhoneState = false;
    privacy.canUseWifiState = true;
    privacy.canWriteExternalStorage = true;
    privacy.canReadAppList = false;
    privacy.appList = "value";
    privacy.imei = "value";
    privacy.imeis = "value";
    privacy.canUseOaid = false;
    privacy.oaid = "value";
    privacy.canUseAndroidId = false;
    privacy.androidId = "value";
    privacy.canUseMacAddress = false;
    privacy.macAddress = "value";
    return privacy;
}

void AdHelper::InitSDK() {
    engine::AdMediation& sdk = engine::AdMediation::Current();
    // Privacy goes in ahead of Init so that the SDK starts under it; initSdk, set last, opens the
    // periodic reload in Update.
    sdk.SetPrivacy(PrivacyConfig());
    initCnf = {SettingOr(AppId, &Settings::adAppId), "msdk demo", engine::AdUserConfig{.debugLog = true}};
    sdk.Init(initCnf);
    engine::Log::Error("广告SDK初始化");
    initSdk = true;
}

void AdHelper::ListenError(ErrorHandler err) { adError = std::move(err); }

int64_t AdHelper::NowSec() {
    return std::chrono::duration_cast<std::chrono::seconds>(engine::Clock::Now().time_since_epoch()).count();
}

void AdHelper::Awake() { instance = this; }

void AdHelper::Start() {
    // The listeners test self before touching the component, which may be gone by then; the static
    // onCached and adError run either way.
    engine::Ref<AdHelper> self = this;
    engine::AdMediation::Current().Rewarded().SetListeners({
        .rewardVerified =
            [self] {
                if (self && self->played) self->played();
                engine::Log::Error("广告已展示");
            },
        .loaded =
            [self] {
                if (self) {
                    self->lastLoadTime = NowSec();
                    self->retryTime = _retryTime;
                }
                if (onCached) onCached();
                engine::Log::Error("加载成功");
            },
        .error =
            [](const std::string& text) {
                if (adError) adError(text);
            },
    });
    loadAd();
}

void AdHelper::loadAd() {
    engine::AdMediation::Current().Rewarded().Load(SettingOr(UnitID, &Settings::adUnitID), true);
}

void AdHelper::ShowAd(std::function<void()> playedHandler, const ErrorHandler& error) {
    engine::RewardedVideo& video = engine::AdMediation::Current().Rewarded();
    if (video.IsLoaded()) {
        // Stored before Show because rewardVerified reads it; a later show replaces it.
        played = std::move(playedHandler);
        video.Show();
        lastLoadTime = 0;
        return;
    }
    engine::Log::Error("广告加载中");
    if (error) error("广告加载中，请稍等片刻");
    // Refilled only when used up, so repeated requests do not lengthen a retry series still
    // running.
    if (retryTime <= 0) retryTime = _retryTime;
}

void AdHelper::Update() {
    if (initSdk && engine::Time::FrameCount() % kReloadEveryFrames == 0) AutoReload();
}

void AdHelper::AutoReload() {
    const int64_t now = NowSec();
    // With the defaults, a load that never succeeds is retried at the first check and again 15
    // seconds or more later; retryTime has then gone 2, 1, 0 and the reloads stop until it is
    // refilled.
    if (static_cast<float>(now - lastLoadTime) < OneHourSec || retryTime <= 0) return;
    if (now - lastInvokeTime < RetrySec) return;
    lastInvokeTime = now;
    --retryTime;
    loadAd();
    lastLoadTime = 0;
}

std::string AdHelper::GetSha(bool fast) {
    return engine::SigningUtility::Current().Sha1(UtilsExtend::getActivity(), fast);
}

void AdHelper::ShareGame(const std::string& msg) { engine::SigningUtility::Current().Share(msg); }

}  // namespace keel
