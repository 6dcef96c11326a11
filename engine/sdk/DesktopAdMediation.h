#pragma once
// The ad-mediation SDK's desktop stand-in, scripted by tests and demos: whether loads succeed,
// whether a shown ad reports the reward verified. A load completes after Script::frames frames
// (loaded, or an error text); a show uses the ad up and reports the reward in the next frame.
// It records the privacy settings, the set-up and every load.
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/AdMediation.h"

namespace keel::engine {

class DesktopAdMediation final : public AdMediation, public RewardedVideo {
public:
    struct Script {
        bool loadsSucceed = true;
        bool rewardVerified = true;
        int frames = 1;
    };
    struct LoadRequest {
        std::string unitId;
        bool expressRendering = false;
    };

    DesktopAdMediation() = default;
    explicit DesktopAdMediation(Script script) : script_(script) {}
    Script& GetScript() { return script_; }
    const std::optional<AdPrivacyConfig>& Privacy() const { return privacy_; }
    const std::optional<AdInitConfig>& Config() const { return config_; }
    const std::vector<LoadRequest>& Loads() const { return loads_; }
    int Shows() const { return shows_; }

    void SetPrivacy(const AdPrivacyConfig& privacy) override { privacy_ = privacy; }
    void Init(const AdInitConfig& config) override { config_ = config; }
    RewardedVideo& Rewarded() override { return *this; }

    void SetListeners(Listeners listeners) override { listeners_ = std::move(listeners); }
    bool IsLoaded() const override { return loaded_; }
    void Load(std::string_view unitId, bool expressRendering) override;
    void Show() override;

private:
    void Error(const std::string& text) const;

    Script script_;
    Listeners listeners_;
    std::optional<AdPrivacyConfig> privacy_;
    std::optional<AdInitConfig> config_;
    std::vector<LoadRequest> loads_;
    int shows_ = 0;
    bool loaded_ = false;
};

}  // namespace keel::engine
