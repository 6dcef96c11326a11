/*
 * Answers login requests from a script, after the scripted number of frames. Each request checks
 * that Init has run, counts itself, copies the script values it needs and completes through
 * RunInFrames. signedIn_ links the operations: a successful token request or login sets it,
 * FetchProfile depends on it and Logout clears it.
 */
#include "engine/sdk/DesktopLoginKit.h"

#include <utility>

#include "engine/core/Installed.h"
#include "engine/sdk/RunInFrames.h"
#include "engine/sdk/SdkError.h"

namespace keel::engine {
namespace {

// Packs the error for a completion callback instead of throwing it. For "Login" the trace reads
// "at desktop.LoginKit.Login" after a tab.
std::exception_ptr Failure(std::string kind, const std::string& message, std::string_view operation) {
    return std::make_exception_ptr(
        SdkError(std::move(kind), message, "\tat desktop.LoginKit." + std::string(operation)));
}

}  // namespace

LoginKit& LoginKit::Current() { return detail::Installed<LoginKit, DesktopLoginKit>::Current(); }
void LoginKit::Install(std::shared_ptr<LoginKit> kit) {
    detail::Installed<LoginKit, DesktopLoginKit>::Install(std::move(kit));
}

// Throws straight to the caller rather than through the callback. Callers run it before counting,
// so refused calls leave the counts unchanged.
void DesktopLoginKit::RequireInit(std::string_view operation) const {
    if (!initialised_)
        throw SdkError("IllegalStateException", "login kit used before Init: " + std::string(operation), "");
}

void DesktopLoginKit::Init(std::string_view clientId) {
    ++counts_.inits;
    clientId_ = clientId;
    initialised_ = true;
}

void DesktopLoginKit::GetStoredAccessToken(TokenDone done) {
    RequireInit("GetStoredAccessToken");
    ++counts_.storedTokenRequests;
    // Copied now, so changing the script while the request waits does not alter its answer.
    std::optional<AccessToken> token = script_.signedIn;
    RunInFrames(script_.frames, [this, token, done = std::move(done)] {
        if (!token) return done(Failure("AccountNotFound", "no account is signed in", "GetStoredAccessToken"), {});
        signedIn_ = true;
        done(nullptr, *token);
    });
}

void DesktopLoginKit::Login(TokenDone done) {
    RequireInit("Login");
    ++counts_.interactiveLogins;
    const Interactive outcome = script_.interactive;
    const AccessToken token = script_.interactiveToken;
    RunInFrames(script_.frames, [this, outcome, token, done = std::move(done)] {
        if (outcome == Interactive::Cancelled)
            return done(Failure("LoginCanceled", "login cancelled by the player", "Login"), {});
        if (outcome == Interactive::Fails)
            return done(Failure("LoginFailed", "login refused by the service", "Login"), {});
        // Set on completion, before the callback, so that the callback can already fetch the
        // profile.
        signedIn_ = true;
        done(nullptr, token);
    });
}

void DesktopLoginKit::FetchProfile(ProfileDone done) {
    RequireInit("FetchProfile");
    ++counts_.profileRequests;
    // Sign-in is judged when the call is made: a fetch requested while a first login is still
    // pending fails, even if that login completes before the fetch does.
    const bool fails = script_.profileFails || !signedIn_;
    const LoginProfile profile = script_.profile;
    RunInFrames(script_.frames, [fails, profile, done = std::move(done)] {
        if (fails) return done(Failure("ProfileUnavailable", "profile could not be fetched", "FetchProfile"), {});
        done(nullptr, profile);
    });
}

void DesktopLoginKit::Logout() {
    RequireInit("Logout");
    ++counts_.logouts;
    signedIn_ = false;
}

}  // namespace keel::engine
