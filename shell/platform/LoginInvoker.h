#pragma once
// Store login through the login kit (engine::LoginKit): the account already signed in on the
// device, else the interactive login; then the player's profile, handed to tapCallBack with the
// access token. The kit is initialised once per process, with clientId (a setting: Install it
// before the first Login, or read it from Settings). Each Login runs the whole sequence as a
// routine of its own; the kit completes on the main thread, where the callbacks run.
//   - interactive login fails: onError with the error's full text; tapCallBack is not called
//   - profile fetch fails: the routine ends with that error (logged by the routine runner);
//     neither callback is called
#include <functional>
#include <string>

#include "engine/core/Routine.h"
#include "engine/sdk/LoginKit.h"

namespace keel {

class LoginInvoker {
public:
    static inline std::string clientId;
    static inline std::function<void(const engine::AccessToken&, const engine::LoginProfile&)> tapCallBack;
    static inline bool loginInit = false;
    static inline std::function<void(const std::string&)> onError;

    // Starts TryTapLogin on the process's routine runner and returns at once.
    static void Login();
    static engine::Routine TryTapLogin();
    static void Logout();
};

}  // namespace keel
