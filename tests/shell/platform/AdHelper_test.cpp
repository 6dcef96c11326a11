/*
 * Steps an ad helper through simulated frames against a scripted desktop SDK and checks when it
 * loads, retries, reports errors and grants rewards. InitSDK runs before the component is created,
 * and the frames then drive the loads. Time comes from a clock the tests set, so the hour-long and
 * retry waits pass without real waiting. Results are read from the SDK's list of loads, the
 * helper's time fields, the log and the recorded callbacks. A second fixture goes through the Java
 * bridge for signing and sharing.
 */
#include "shell/platform/AdHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/sdk/DesktopAdMediation.h"
#include "engine/sdk/SigningUtility.h"
#include "shell/core/Settings.h"
#include "shell/platform/JniFixture.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using std::chrono::seconds;

// A player whose clock only moves with the frames: each frame lasts secondsPerFrame.
class AdHelperTest : public ::testing::Test {
protected:
    // AdHelper keeps its settings and callbacks in statics that outlive a test, so they are set
    // again here for each one. Members are built before this body runs, so sdk already exists when
    // it is installed.
    AdHelperTest() {
        engine::Clock::Set(engine::Clock::time_point(seconds(1'800'000'000)));
        engine::AdMediation::Install(sdk);
        AdHelper::initSdk = false;
        AdHelper::UnitID = "unit-test";
        AdHelper::AppId = "app-test";
        AdHelper::RetrySec = 15;
        AdHelper::_retryTime = 2;
        AdHelper::onCached = [this] { events.push_back("cached"); };
        AdHelper::adError = [this](const std::string& e) { events.push_back("adError " + e); };
    }
    // The callbacks capture this fixture, so they must be cleared before it goes. The SDK and
    // clock are process-wide and are put back too.
    ~AdHelperTest() override {
        AdHelper::onCached = nullptr;
        AdHelper::adError = nullptr;
        engine::AdMediation::Install(nullptr);
        engine::Clock::UseSystem();
    }

    // InitSDK, then the helper is added after frame 0, so its first frame is frame 1.
    AdHelper& Start() {
        AdHelper::InitSDK();
        Frame();
        helper = engine::SceneObject::Create("ads")->AddComponent<AdHelper>();
        return *helper;
    }
    // The frame runs before the clock advances, so code inside it sees the time at which the frame
    // began. With 10 s frames, frame 0 runs at 1,800,000,000 and frame 1 at 1,800,000,010.
    void Frame() {
        player.Step(secondsPerFrame);
        engine::Clock::Advance(seconds(secondsPerFrame));
    }
    // Steps until the SDK has seen `count` loads; returns the frame count then, or -1.
    int64_t FramesUntilLoads(size_t count, int limit = 2000) {
        // The count is a total for this SDK object, not a number of new loads. FrameCount has
        // already moved past the frame just run, hence the minus one.
        for (int i = 0; i < limit && sdk->Loads().size() < count; ++i) Frame();
        return sdk->Loads().size() >= count ? engine::Time::FrameCount() - 1 : -1;
    }

    test::LogCapture log;
    engine::Player player;
    std::shared_ptr<engine::DesktopAdMediation> sdk = std::make_shared<engine::DesktopAdMediation>();
    int secondsPerFrame = 1;
    AdHelper* helper = nullptr;
    std::vector<std::string> events;
};

TEST_F(AdHelperTest, InitSdkAppliesThePrivacyConfigurationAndTheAppId) {
    AdHelper::InitSDK();
    ASSERT_TRUE(sdk->Privacy());
    const engine::AdPrivacyConfig& p = *sdk->Privacy();
    EXPECT_TRUE(p.notAdult && p.canUseWifiState && p.canWriteExternalStorage);
    EXPECT_FALSE(p.limitPersonalAds || p.canUseLocation || p.limitProgrammaticAds || p.limitCaid ||
                 p.canUsePhoneState || p.canReadAppList || p.canUseOaid || p.canUseAndroidId || p.canUseMacAddress);
    EXPECT_EQ(p.longitude, 0.5);
    EXPECT_EQ(p.latitude, 0.5);
    for (const std::string& value : {p.appList, p.imei, p.imeis, p.oaid, p.androidId, p.macAddress})
        EXPECT_EQ(value, "value");
    ASSERT_TRUE(sdk->Config());
    EXPECT_EQ(sdk->Config()->appId, "app-test");
    EXPECT_EQ(sdk->Config()->appName, "msdk demo");
    EXPECT_TRUE(sdk->Config()->user.debugLog);
    EXPECT_EQ(AdHelper::initCnf.appName, "msdk demo") << "the configuration is held";
    EXPECT_TRUE(AdHelper::initSdk);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), (std::vector<std::string>{"广告SDK初始化"}));
}

TEST_F(AdHelperTest, IdsLeftEmptyComeFromTheSettings) {
    Settings settings;
    settings.adAppId = "app-from-settings";
    settings.adUnitID = "unit-from-settings";
    Settings::Install(settings);
    AdHelper::AppId.clear();
    AdHelper::UnitID.clear();
    Start();
    Frame();
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // pass these settings on to later tests.
    Settings::Install(Settings{});
    EXPECT_EQ(sdk->Config()->appId, "app-from-settings");
    ASSERT_EQ(sdk->Loads().size(), 1U);
    EXPECT_EQ(sdk->Loads()[0].unitId, "unit-from-settings");
    EXPECT_TRUE(sdk->Loads()[0].expressRendering);
}

TEST_F(AdHelperTest, TheFirstFrameLoadsAndALoadedAdIsNotReloadedForAnHour) {
    secondsPerFrame = 10;
    Start();
    Frame();  // the first load
    Frame();  // loaded
    ASSERT_TRUE(sdk->IsLoaded());
    const int64_t loadedAt = helper->lastLoadTime;
    EXPECT_EQ(loadedAt, AdHelper::NowSec() - secondsPerFrame);
    EXPECT_EQ(events, (std::vector<std::string>{"cached"}));
    EXPECT_TRUE(log->Contains("加载成功"));
    const int64_t reloadFrame = FramesUntilLoads(2);
    EXPECT_EQ(reloadFrame % 60, 0);
    const int64_t attemptAt = helper->lastInvokeTime;
    // Traced with 10 s frames: the ad is loaded in frame 2, at 20 s, and the checks fall on the
    // 60th frames, 600 s apart. Frame 360 is 3580 s after the load, too early; frame 420 is 4180 s
    // after it, between 3600 and 4200.
    EXPECT_GE(attemptAt - loadedAt, 3600);
    EXPECT_LT(attemptAt - loadedAt, 3600 + 60 * secondsPerFrame) << "the first 60th frame past the hour";
}

TEST_F(AdHelperTest, AfterAShowTheNextAttemptWaitsForRetrySecSinceThePreviousOne) {
    secondsPerFrame = 1;
    sdk->GetScript().loadsSucceed = false;
    Start();
    ASSERT_EQ(FramesUntilLoads(2), 60) << "the first automatic attempt";
    sdk->GetScript().loadsSucceed = true;
    ASSERT_EQ(FramesUntilLoads(3), 120);
    Frame();
    ASSERT_TRUE(sdk->IsLoaded());
    const int64_t previousAttempt = helper->lastInvokeTime;
    helper->ShowAd(nullptr, nullptr);
    EXPECT_EQ(helper->lastLoadTime, 0);
    // The 60th frames now come every 6 s: the attempt waits for the third, 18 s on.
    for (int check = 1; check <= 3; ++check) {
        while (engine::Time::FrameCount() % 60 != 0) player.Step(0.1F);
        engine::Clock::Set(engine::Clock::time_point(seconds(previousAttempt + 6 * check)));
        player.Step(0.1F);
        EXPECT_EQ(sdk->Loads().size(), check < 3 ? 3U : 4U) << "check " << check;
    }
    EXPECT_EQ(helper->lastInvokeTime - previousAttempt, 18);
}

TEST_F(AdHelperTest, ExhaustedAttemptsAreRefilledOnlyByAShowWithoutAnAd) {
    sdk->GetScript().loadsSucceed = false;
    Start();
    EXPECT_EQ(FramesUntilLoads(3), 120) << "the first load, then two attempts";
    // 600 more frames contain ten 60th frames, 60 s apart and so well past RetrySec; it is the
    // spent attempt count that holds the helper back.
    EXPECT_EQ(FramesUntilLoads(4, 600), -1) << "no further attempt";
    EXPECT_EQ(helper->retryTime, 0);
    std::vector<std::string> callerErrors;
    helper->ShowAd([] { FAIL() << "no ad was shown"; }, [&](const std::string& e) { callerErrors.push_back(e); });
    EXPECT_EQ(callerErrors, (std::vector<std::string>{"广告加载中，请稍等片刻"}));
    EXPECT_TRUE(log->Contains("广告加载中"));
    EXPECT_EQ(helper->retryTime, AdHelper::_retryTime);
    EXPECT_GT(FramesUntilLoads(5), 0);
    EXPECT_EQ(events.front(), "adError 20001: no ad to fill");
}

TEST_F(AdHelperTest, PlayedRunsOnlyWhenTheRewardIsVerified) {
    for (const bool verified : {true, false}) {
        // Contains searches the whole log, so the verified pass's message would otherwise be found
        // in the unverified pass.
        log->Clear();
        sdk->GetScript().rewardVerified = verified;
        AdHelper& ads = Start();
        Frame();
        Frame();
        ASSERT_TRUE(sdk->IsLoaded());
        int played = 0;
        int errors = 0;
        ads.ShowAd([&] { ++played; }, [&](const std::string&) { ++errors; });
        Frame();
        EXPECT_EQ(played, verified ? 1 : 0);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(log->Contains("广告已展示"), verified);
        // The next pass creates another helper, so this one has to be gone first. The extra frame
        // lets the destruction take effect.
        engine::Destroy(&ads.GetSceneObject());
        Frame();
    }
}

class AdHelperDeviceTest : public test::JniFixture {};

TEST_F(AdHelperDeviceTest, GetShaAsksWithTheCurrentActivityAndShareGamePassesTheText) {
    auto utility = std::make_shared<engine::DesktopSigningUtility>();
    utility->fastSha1 = "AB:CD";
    utility->fullSha1 = "AB:CD:EF";
    engine::SigningUtility::Install(utility);
    EXPECT_EQ(AdHelper::GetSha(true), "AB:CD");
    EXPECT_EQ(AdHelper::GetSha(false), "AB:CD:EF");
    AdHelper::ShareGame("来玩 tallowfen");
    engine::SigningUtility::Install(nullptr);
    // Two entries for the two GetSha calls; ShareGame adds none.
    EXPECT_EQ(utility->activities, (std::vector<std::string>{"android.app.Activity", "android.app.Activity"}));
    EXPECT_EQ(utility->shared, (std::vector<std::string>{"来玩 tallowfen"}));
}

}  // namespace
}  // namespace keel
