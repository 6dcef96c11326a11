// The toast and the activity of UtilsExtend, through the real JNI bridge (this program owns the
// JVM of the shell's tests).
#include <gtest/gtest.h>

#include "shell/core/DeviceHelpers.h"
#include "shell/platform/JniFixture.h"

namespace keel {
namespace {

class ShowToastTest : public test::JniFixture {};

TEST_F(ShowToastTest, MakesAShortToastOnTheUiThreadAndShowsIt) {
    UtilsExtend::ShowToast("已复制 copied", true);
    (void)bridge.Invoke(activity, "drainUiThread");
    EXPECT_EQ(bridge.InvokeStatic("android.widget.Toast", "takeEvents").AsString(),
              "makeText application 已复制 copied 0 on ui|show 已复制 copied on ui");
}

TEST_F(ShowToastTest, WithoutAnActivityTheBridgeErrorReachesTheCaller) {
    (void)bridge.InvokeStatic("keel.standins.Device", "uninstall");
    EXPECT_TRUE(UtilsExtend::getActivity().IsNull());
    EXPECT_THROW(UtilsExtend::ShowToast("x", false), engine::JavaError);
}

TEST_F(ShowToastTest, GetActivityReadsThePlayersCurrentActivity) {
    EXPECT_EQ(UtilsExtend::getActivity().ClassName(), "android.app.Activity");
}

}  // namespace
}  // namespace keel
