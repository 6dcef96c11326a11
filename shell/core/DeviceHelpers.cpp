#include "shell/core/DeviceHelpers.h"

#include <memory>

#include "engine/java/JavaBridge.h"
#include "engine/sdk/Clipboard.h"

namespace keel::UtilsExtend {
namespace {

constexpr const char* kToastClass = "android.widget.Toast";

}  // namespace

engine::JavaObject getActivity() {
    return engine::JavaBridge::Current().GetStatic(engine::kJavaPlayerClass, "currentActivity").AsObject();
}

void ShowToast(const std::string& toastMsg, bool /*isLong*/) {
    const std::shared_ptr<engine::JavaBridge> bridge = engine::JavaBridge::CurrentShared();
    const engine::JavaObject activity = getActivity();
    bridge->RequireClass(kToastClass);
    const engine::JavaObject context = bridge->Invoke(activity, "getApplicationContext").AsObject();
    // The task runs later, on the UI thread: it holds what it uses.
    const engine::JavaObject task = bridge->Runnable([bridge, toastMsg, context] {
        const engine::JavaObject text = bridge->NewObject("java.lang.String", toastMsg);
        const engine::JavaValue duration = bridge->GetStatic(kToastClass, "LENGTH_SHORT");
        const engine::JavaObject toast =
            bridge->InvokeStatic(kToastClass, "makeText", context, text, duration).AsObject();
        (void)bridge->Invoke(toast, "show");
    });
    (void)bridge->Invoke(activity, "runOnUiThread", task);
}

void CopyToClibord(const std::string& line) { engine::Clipboard::Current().SetText(line); }

void SwitchPlatformFunction(const std::function<void()>& mobile, const std::function<void()>& /*editor*/) {
    if (mobile) mobile();
}

}  // namespace keel::UtilsExtend
