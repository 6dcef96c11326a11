/*
 * Runs a login as one coroutine over a kit that answers through callbacks. Each asynchronous kit
 * call gets a completion from a Pending, and the routine waits until that completion has marked
 * the shared state done. The token comes from StoredToken or, failing that, from the interactive
 * login; the profile fetch follows, and only then does tapCallBack run.
 */
#include "shell/platform/LoginInvoker.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "engine/core/Log.h"
#include "engine/sdk/SdkError.h"

namespace keel {
namespace {

// One asynchronous kit result: the routine waits until the kit has called back.
template <class T>
struct Pending {
    struct State {
        bool done = false;
        std::exception_ptr error;
        T value{};
    };
    // Shared with the completion, so a kit call that finishes after the routine is gone still
    // writes to live memory.
    std::shared_ptr<State> state = std::make_shared<State>();

    std::function<void(std::exception_ptr, T)> Completion() const {
        return [state = state](std::exception_ptr error, T value) {
            state->error = std::move(error);
            state->value = std::move(value);
            // Set last, because the waiting routine reads error and value once done is true.
            state->done = true;
        };
    }
    engine::WaitUntil Wait() const {
        return engine::WaitUntil{[state = state] { return state->done; }};
    }
};

// Needs a non-null error, as rethrowing a null one is undefined behaviour.
std::string FullText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const engine::SdkError& sdkError) {
        return sdkError.FullText();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "unknown error";
    }
}

// The stored token, or none when asking or waiting for it failed in any way.
engine::Routine StoredToken(engine::LoginKit& kit, std::optional<engine::AccessToken>& token) {
    Pending<engine::AccessToken> stored;
    try {
        kit.GetStoredAccessToken(stored.Completion());
    } catch (const std::exception&) {
        co_return;
    }
    co_await stored.Wait();
    if (!stored.state->error) token = stored.state->value;
}

}  // namespace

void LoginInvoker::Login() { (void)engine::Routines::Start(TryTapLogin()); }

engine::Routine LoginInvoker::TryTapLogin() {
    engine::LoginKit& kit = engine::LoginKit::Current();
    if (!loginInit) {
        kit.Init(clientId);
        // Set only after Init returns, so an Init that throws is tried again at the next Login.
        loginInit = true;
    }
    std::optional<engine::AccessToken> token;
    co_await StoredToken(kit, token);
    if (!token) {
        Pending<engine::AccessToken> interactive;
        std::exception_ptr error;
        try {
            kit.Login(interactive.Completion());
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) {
            co_await interactive.Wait();
            error = interactive.state->error;
        }
        // An exception thrown by the call itself and a failure reported later meet here, so
        // onError hears of both in the same way.
        if (error) {
            if (onError) onError(FullText(error));
            co_return;
        }
        token = interactive.state->value;
    }
    Pending<engine::LoginProfile> profile;
    kit.FetchProfile(profile.Completion());
    co_await profile.Wait();
    if (profile.state->error) std::rethrow_exception(profile.state->error);
    if (tapCallBack) tapCallBack(*token, profile.state->value);
    engine::Log::Error("invoke event");
}

void LoginInvoker::Logout() { engine::LoginKit::Current().Logout(); }

}  // namespace keel
