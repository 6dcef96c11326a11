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
    // The logic module's interface: these statics are read and written by name, on the main
    // thread (the kit completes there too).
    static inline std::string clientId;  // setting: the logic module, before the first Login
    // The logic module; called with the token and profile of a successful login.
    static inline std::function<void(const engine::AccessToken&, const engine::LoginProfile&)> tapCallBack;
    static inline bool loginInit = false;                           // TryTapLogin, once the kit is initialised
    static inline std::function<void(const std::string&)> onError;  // the logic module

    // Starts TryTapLogin on the process's routine runner and returns at once.
    static void Login();
    static engine::Routine TryTapLogin();
    static void Logout();
};

}  // namespace keel
