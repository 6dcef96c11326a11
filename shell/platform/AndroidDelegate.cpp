/*
 * Forwards login, role and verification requests to a Java object and routes its messages back to
 * stored handlers. Instance builds the scene object and runs Init, which creates the Java object
 * and gives it the scene object's name as the return address. A login or verification call saves
 * its handlers, then invokes Java; the answer comes in through OnJavaMessage, which picks the
 * handler by method name. Answers carry no request identifier, so they go to whichever handlers
 * were stored last.
 */
#include "shell/platform/AndroidDelegate.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/java/JavaBridge.h"

namespace keel {

namespace {

// The singleton behind Instance(); written by Instance only, main thread.
engine::Ref<AndroidDelegate> _instance;

}  // namespace

AndroidDelegate& AndroidDelegate::Instance() {
    // IsDestroying matters because a destroyed object lasts until the end of the frame: until then
    // the reference can still lead to a delegate on its way out.
    if (AndroidDelegate* live = _instance.Get(); live != nullptr && !live->IsDestroying()) return *live;
    engine::SceneObject* object = engine::SceneObject::Create(kObjectName);
    auto* delegate = object->AddComponent<AndroidDelegate>();
    _instance = delegate;
    try {
        delegate->Init();
    } catch (...) {
        // Without its library the delegate is no use: the next Instance tries again.
        _instance.Reset();
        // Without this, each failed try would leave another object under the name the library
        // sends to.
        engine::Destroy(object);
        throw;
    }
    object->DontDestroyOnLoad();
    return *delegate;
}

void AndroidDelegate::Init() {
    engine::JavaBridge& bridge = engine::JavaBridge::Current();
    engine::JavaMessages::Pump();
    _mainActivity = bridge.GetStatic(engine::kJavaPlayerClass, "currentActivity").AsObject();
    _libMainInstance = bridge.NewObject(kLibraryClass);
    (void)bridge.Invoke(_libMainInstance, "Init", _mainActivity, kObjectName);
}

// Both slots are overwritten on each call, also by an empty handler, which silences that outcome.
// The login methods call this before invoking Java so that the answer finds the new pair.
void AndroidDelegate::StoreLoginHandlers(LoginHandler loginSucc, LoginHandler loginFail) {
    _loginSuccHandler = std::move(loginSucc);
    _loginFailHandler = std::move(loginFail);
}

void AndroidDelegate::Login(LoginHandler loginSucc, LoginHandler loginFail) {
    StoreLoginHandlers(std::move(loginSucc), std::move(loginFail));
    (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "Login");
}

void AndroidDelegate::LoginOneButton(LoginHandler loginSucc, LoginHandler loginFail) {
    StoreLoginHandlers(std::move(loginSucc), std::move(loginFail));
    (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "LoginOneButton");
}

void AndroidDelegate::LoginByRole(const std::string& roleID, LoginHandler loginSucc, LoginHandler loginFail) {
    StoreLoginHandlers(std::move(loginSucc), std::move(loginFail));
    (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "LoginByRole", roleID);
}

// Stores no handler. The four strings are passed by position, so swapping two would still compile.
void AndroidDelegate::SelectRole(const RoleInfo& roleInfo) {
    (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "SelectRole", roleInfo.ServerID, roleInfo.RoleID,
                                               roleInfo.SdkUID, roleInfo.ChannelID);
}

void AndroidDelegate::NameVerify(VerifyHandler nameVerif) {
    _nameVerifyHandler = std::move(nameVerif);
    (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "NameVerify");
}

// The handler stays stored after the call, so a repeated message runs it again.
void AndroidDelegate::LoginSuccess(const std::string& sdkUID) {
    if (_loginSuccHandler) _loginSuccHandler(sdkUID);
}

void AndroidDelegate::LoginFailed(const std::string& reason) {
    if (_loginFailHandler) _loginFailHandler(reason);
}

void AndroidDelegate::Verified(VerifyResultType result, const std::string& info) const {
    if (_nameVerifyHandler) _nameVerifyHandler(result, info);
}

void AndroidDelegate::NVLoginSuccess() { Verified(VerifyResultType::LoginSuccess, ""); }
void AndroidDelegate::NVUserSuccess() { Verified(VerifyResultType::UserSuccess, ""); }
void AndroidDelegate::NVGameSuccess(const std::string& info) { Verified(VerifyResultType::GameSuccess, info); }
void AndroidDelegate::NVFail() { Verified(VerifyResultType::Fail, ""); }

// Names are compared exactly, case included, and false means that no branch matched, so a new
// library message needs a branch here. The argument is dropped for the three messages whose
// methods take none.
bool AndroidDelegate::OnJavaMessage(std::string_view method, const std::string& argument) {
    if (method == "LoginSuccess") {
        LoginSuccess(argument);
    } else if (method == "LoginFailed") {
        LoginFailed(argument);
    } else if (method == "NVLoginSuccess") {
        NVLoginSuccess();
    } else if (method == "NVUserSuccess") {
        NVUserSuccess();
    } else if (method == "NVGameSuccess") {
        NVGameSuccess(argument);
    } else if (method == "NVFail") {
        NVFail();
    } else {
        return false;
    }
    return true;
}

void AndroidDelegate::OnDestroy() {
    // A delegate whose Init failed never had a library object to tell. The engine destroys it at
    // the end of a frame, where no caller could take a bridge error: it is logged.
    if (!_libMainInstance) return;
    try {
        (void)engine::JavaBridge::Current().Invoke(_libMainInstance, "Destory");
    } catch (const engine::JavaError& error) {
        engine::Log::Error(error.what());
    }
}

}  // namespace keel
