#pragma once
// The ad-mediation SDK the shell shows rewarded videos through: the shared privacy settings,
// set-up with the app id, app name and a user configuration, and the rewarded-video helper
// (a loaded flag, load with a unit id and express rendering, show, and the reward-verified,
// loaded and error callbacks). Callbacks arrive on the main thread.
//
// Current() is the installed SDK, by default the desktop stand-in (DesktopAdMediation).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace keel::engine {

struct AdPrivacyConfig {
    bool limitPersonalAds = false;
    bool canUseLocation = false;
    double longitude = 0;
    double latitude = 0;
    bool notAdult = false;
    bool limitProgrammaticAds = false;
    bool limitCaid = false;
    bool canUsePhoneState = false;
    bool canUseWifiState = false;
    bool canWriteExternalStorage = false;
    bool canReadAppList = false;
    std::string appList;
    std::string imei;
    std::string imeis;
    bool canUseOaid = false;
    std::string oaid;
    bool canUseAndroidId = false;
    std::string androidId;
    bool canUseMacAddress = false;
    std::string macAddress;
    bool operator==(const AdPrivacyConfig&) const = default;
};

struct AdUserConfig {
    bool debugLog = false;
};

struct AdInitConfig {
    std::string appId;
    std::string appName;
    AdUserConfig user;
};

class RewardedVideo {
public:
    struct Listeners {
        std::function<void()> rewardVerified;
        std::function<void()> loaded;
        std::function<void(const std::string& error)> error;
    };

    virtual ~RewardedVideo() = default;
    virtual void SetListeners(Listeners listeners) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Load(std::string_view unitId, bool expressRendering) = 0;
    virtual void Show() = 0;
};

class AdMediation {
public:
    virtual ~AdMediation() = default;
    virtual void SetPrivacy(const AdPrivacyConfig& privacy) = 0;
    virtual void Init(const AdInitConfig& config) = 0;
    virtual RewardedVideo& Rewarded() = 0;

    static AdMediation& Current();
    static void Install(std::shared_ptr<AdMediation> sdk);
};

}  // namespace keel::engine
