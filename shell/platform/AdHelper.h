#pragma once
// Keeps one rewarded video loaded through the ad-mediation SDK (engine::AdMediation) and shows
// it on request. On its first frame it registers the SDK callbacks and asks for the first load;
// then, every 60th frame once InitSDK has run, it reloads when no ad less than an hour old is
// loaded: at most _retryTime attempts in a row, RetrySec seconds or more apart. A successful load
// refills the attempts; so does a show request that finds no ad once they are exhausted.
// AppId and UnitID are settings: when left empty they are read from Settings (ad.AppId,
// ad.UnitID). Main thread only; the SDK calls back on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/sdk/AdMediation.h"

namespace keel {

class AdHelper final : public engine::Component {
public:
    using ErrorHandler = std::function<void(const std::string&)>;

    static inline std::string UnitID;
    static inline std::function<void()> onCached;
    static inline engine::Ref<AdHelper> instance;
    static inline bool initSdk = false;
    static inline engine::AdInitConfig initCnf;
    static inline std::string AppId;
    static inline std::string AppName;
    static inline ErrorHandler adError;
    static inline int64_t RetrySec = 15;
    static inline int _retryTime = 2;

    std::function<void()> played;
    int64_t lastLoadTime = 0;
    int64_t lastInvokeTime = 0;
    int retryTime = _retryTime;
    float OneHourSec = 3600;

    // The privacy configuration every set-up applies.
    static engine::AdPrivacyConfig PrivacyConfig();
    static void InitSDK();
    static void ListenError(ErrorHandler err);
    void ShowAd(std::function<void()> played, const ErrorHandler& error);
    void loadAd();
    // Now as Unix seconds (UTC), from the engine's clock.
    static int64_t NowSec();

    // The app's signing-certificate SHA-1 text (fast or full variant), asked with the current
    // activity; a bridge error (no activity) reaches the caller.
    static std::string GetSha(bool fast);
    static void ShareGame(const std::string& msg);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void AutoReload();
};

}  // namespace keel
