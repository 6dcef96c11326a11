#pragma once
// UtilsExtend: the device — the current activity and the toast through the Java bridge, the
// clipboard, and the mobile/editor branch. Bridge errors (no activity, no toast class) reach the
// caller. Main thread only.
#include <functional>
#include <string>

#include "engine/java/JavaValue.h"

namespace keel::UtilsExtend {

// The player class's static field "currentActivity" (the null object when none is set).
engine::JavaObject getActivity();
// A short toast with toastMsg, made and shown on the activity's UI thread; isLong is not used.
void ShowToast(const std::string& toastMsg, bool isLong);
void CopyToClibord(const std::string& line);
// Runs mobile when given; editor is the engine editor's branch and never runs in the player.
void SwitchPlatformFunction(const std::function<void()>& mobile, const std::function<void()>& editor);

}  // namespace keel::UtilsExtend
