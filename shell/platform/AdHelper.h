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

    // The logic module's interface: these statics are read and written by name. Everything here
    // runs on the main thread, the SDK's callbacks included.
    static inline std::string UnitID;              // setting: the logic module, before the first load
    static inline std::function<void()> onCached;  // the logic module; called after every load
    static inline engine::Ref<AdHelper> instance;  // Awake of each new component (the last one made)
    static inline bool initSdk = false;            // InitSDK sets it; the logic module may read it
    static inline engine::AdInitConfig initCnf;    // InitSDK; held for the logic module, unused here
    static inline std::string AppId;               // setting: the logic module, before InitSDK
    static inline std::string AppName;             // the logic module; held, unused here
    static inline ErrorHandler adError;            // ListenError or the logic module directly
    static inline int64_t RetrySec = 15;           // the logic module may tune it; read by the reload
    static inline int _retryTime = 2;              // the logic module may tune it; read by the reload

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
