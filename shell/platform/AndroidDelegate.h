#pragma once
// The bridge to the maker's Android library (com.game.tallowfen.LibMain): login, role selection
// and identity verification. An on-demand singleton on the scene object "AndroidDelegate" — the
// library sends its answers to that name — kept across scene loads. Calls store the caller's
// handlers (replacing earlier ones; they stay until replaced) and call the Java method without
// waiting; the library's answers arrive as messages on the main thread and go to the handlers.
// Bridge errors (no such class or method, no activity) are not caught: they reach the caller.
// Main thread only.
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/java/JavaMessages.h"
#include "engine/java/JavaValue.h"
#include "shell/platform/RoleInfo.h"
#include "shell/platform/VerifyResultType.h"

namespace keel {

class AndroidDelegate final : public engine::Component, public engine::JavaMessageTarget {
public:
    static constexpr const char* kObjectName = "AndroidDelegate";
    static constexpr const char* kLibraryClass = "com.game.tallowfen.LibMain";

    using LoginHandler = std::function<void(const std::string&)>;
    using VerifyHandler = std::function<void(VerifyResultType, const std::string&)>;

    // The live instance; a new one (new Java object, "Init" again) when there is none.
    static AndroidDelegate& Instance();

    void Init();
    void Login(LoginHandler loginSucc, LoginHandler loginFail);
    void LoginOneButton(LoginHandler loginSucc, LoginHandler loginFail);
    void LoginByRole(const std::string& roleID, LoginHandler loginSucc, LoginHandler loginFail);
    void SelectRole(const RoleInfo& roleInfo);
    void NameVerify(VerifyHandler nameVerif);

    // Messages from the library.
    void LoginSuccess(const std::string& sdkUID);
    void LoginFailed(const std::string& reason);
    void NVLoginSuccess();
    void NVUserSuccess();
    void NVGameSuccess(const std::string& info);
    void NVFail();

    bool OnJavaMessage(std::string_view method, const std::string& argument) override;
    // Tells the library "Destory".
    void OnDestroy() override;

private:
    void StoreLoginHandlers(LoginHandler loginSucc, LoginHandler loginFail);
    void Verified(VerifyResultType result, const std::string& info) const;

    engine::JavaObject _mainActivity;
    engine::JavaObject _libMainInstance;
    LoginHandler _loginSuccHandler;
    LoginHandler _loginFailHandler;
    VerifyHandler _nameVerifyHandler;
};

}  // namespace keel
