// The clipboard and the platform branch; the toast and the activity are tested through the JVM
// in tests/shell/platform (the program that owns the shell tests' JVM).
#include "shell/core/DeviceHelpers.h"

#include <gtest/gtest.h>

#include "engine/sdk/Clipboard.h"

namespace keel {
namespace {

TEST(CopyToClibord, PutsTheLineOnTheEnginesClipboard) {
    UtilsExtend::CopyToClibord("邀请码 AB12");
    EXPECT_EQ(engine::Clipboard::Current().GetText(), "邀请码 AB12");
}

TEST(SwitchPlatformFunction, RunsTheMobileBranchOnly) {
    int mobile = 0;
    int editor = 0;
    UtilsExtend::SwitchPlatformFunction([&] { ++mobile; }, [&] { ++editor; });
    UtilsExtend::SwitchPlatformFunction(nullptr, [&] { ++editor; });
    EXPECT_EQ(mobile, 1);
    EXPECT_EQ(editor, 0);
}

TEST(GetActivity, WithoutAJavaPlayerTheBridgeErrorReachesTheCaller) {
    EXPECT_THROW((void)UtilsExtend::getActivity(), engine::JavaError);
}

}  // namespace
}  // namespace keel
