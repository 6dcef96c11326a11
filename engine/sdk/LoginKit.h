#pragma once
// The store login kit the shell signs players in with: initialise once with the game's client
// id, then the stored access token of the account already signed in on the device, the
// interactive login, the player's profile and sign-out. The asynchronous operations complete on
// the main thread, error first: (nullptr, result) on success, (SdkError, {}) on failure.
//
// Current() is the installed kit, by default the desktop stand-in (DesktopLoginKit).
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace keel::engine {

struct AccessToken {
    std::string kid;
    std::string macKey;
    std::string scope;
    bool operator==(const AccessToken&) const = default;
};

struct LoginProfile {
    std::string openid;
    std::string unionid;
    std::string name;
    std::string avatar;
    bool operator==(const LoginProfile&) const = default;
};

class LoginKit {
public:
    using TokenDone = std::function<void(std::exception_ptr error, AccessToken token)>;
    using ProfileDone = std::function<void(std::exception_ptr error, LoginProfile profile)>;

    virtual ~LoginKit() = default;
    virtual void Init(std::string_view clientId) = 0;
    // Fails when no account is signed in or its token is no longer usable.
    virtual void GetStoredAccessToken(TokenDone done) = 0;
    // Shows the service's login; fails when the player cancels or the service refuses.
    virtual void Login(TokenDone done) = 0;
    virtual void FetchProfile(ProfileDone done) = 0;
    virtual void Logout() = 0;

    static LoginKit& Current();
    static void Install(std::shared_ptr<LoginKit> kit);
};

}  // namespace keel::engine
