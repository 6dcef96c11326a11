#pragma once
// The login kit's desktop stand-in, scripted by tests and demos: whether an account is signed in,
// how the interactive login ends, whether the profile can be fetched. Completions arrive on the
// main thread after Script::frames frames. It counts what it was asked, and, like the device
// kit, refuses every call made before Init.
#include <optional>
#include <string>

#include "engine/sdk/LoginKit.h"

namespace keel::engine {

class DesktopLoginKit final : public LoginKit {
public:
    enum class Interactive { Succeeds, Cancelled, Fails };
    struct Script {
        std::optional<AccessToken> signedIn;  // the account already signed in on the device
        Interactive interactive = Interactive::Succeeds;
        AccessToken interactiveToken{"desktop-kid", "desktop-mac", "public_profile"};
        bool profileFails = false;
        LoginProfile profile{"openid-desktop", "unionid-desktop", "Desktop Player", ""};
        int frames = 1;
    };
    struct Counts {
        int inits = 0;
        int storedTokenRequests = 0;
        int interactiveLogins = 0;
        int profileRequests = 0;
        int logouts = 0;
    };

    DesktopLoginKit() = default;
    explicit DesktopLoginKit(Script script) : script_(std::move(script)) {}
    Script& GetScript() { return script_; }
    const Counts& GetCounts() const { return counts_; }
    const std::string& ClientId() const { return clientId_; }

    void Init(std::string_view clientId) override;
    void GetStoredAccessToken(TokenDone done) override;
    void Login(TokenDone done) override;
    void FetchProfile(ProfileDone done) override;
    void Logout() override;

private:
    void RequireInit(std::string_view operation) const;

    Script script_;
    Counts counts_;
    std::string clientId_;
    bool initialised_ = false;
    bool signedIn_ = false;
};

}  // namespace keel::engine
