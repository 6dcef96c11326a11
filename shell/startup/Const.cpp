/*
 * Copies the two endpoint strings from the settings into process-wide statics and maps the
 * engine's runtime platform onto PlatForm, where a platform without a case of its own counts as
 * PC.
 */
#include "shell/startup/Const.h"

#include "engine/core/Application.h"
#include "shell/core/Settings.h"

namespace keel {

void Const::Apply(const Settings& settings) {
    ipUrl = settings.ipUrl;
    updateUrl = settings.updateUrl;
}

PlatForm Const::GetCurPlatForm() {
    switch (engine::Application::Platform()) {
        case engine::RuntimePlatform::IPhonePlayer:
            return PlatForm::IOS;
        case engine::RuntimePlatform::Android:
            return PlatForm::Android;
        case engine::RuntimePlatform::PC:
            break;
    }
    return PlatForm::PC;
}

}  // namespace keel
