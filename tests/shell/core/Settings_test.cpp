#include "shell/core/Settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

constexpr std::string_view kFull = R"({
  "Const": {"ipUrl": "127.0.0.1:9000", "updateUrl": "cdn.test/download"},
  "payloadCipher": {"key": "pay-key1", "iv": "pay-iv-1"},
  "textCipher": {"key": "txt-key1", "iv": "txt-iv-1"},
  "contentPublicKey": "cHVibGlj",
  "ScriptName": "logic",
  "ad": {"AppId": "5001", "UnitID": "9002"},
  "login": {"clientId": "client-7"},
  "folders": {"packagedContent": "/pkg", "data": "/data", "cache": "/cache"},
  "frameCap": 30
})";

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Settings, ParseFillsEverySetting) {
    const Settings s = Settings::Parse(kFull);
    EXPECT_EQ(s.ipUrl, "127.0.0.1:9000");
    EXPECT_EQ(s.updateUrl, "cdn.test/download");
    EXPECT_EQ(Text(s.PayloadKey()), "pay-key1");
    EXPECT_EQ(Text(s.PayloadIv()), "pay-iv-1");
    EXPECT_EQ(Text(s.TextKey()), "txt-key1");
    EXPECT_EQ(Text(s.TextIv()), "txt-iv-1");
    EXPECT_EQ(s.contentPublicKey, "cHVibGlj");
    EXPECT_EQ(s.ScriptName, "logic");
    EXPECT_EQ(s.adAppId, "5001");
    EXPECT_EQ(s.adUnitID, "9002");
    EXPECT_EQ(s.loginClientId, "client-7");
    EXPECT_EQ(s.packagedContentFolder, "/pkg");
    EXPECT_EQ(s.dataFolder, "/data");
    EXPECT_EQ(s.cacheFolder, "/cache");
    EXPECT_EQ(s.frameCap, 30);
}

TEST(Settings, LoadReadsTheFileAndNamesAMissingOne) {
    const test::TempDir dir;
    test::WriteText(dir / "keel.json", kFull);
    EXPECT_EQ(Settings::Load(dir / "keel.json").ipUrl, "127.0.0.1:9000");
    EXPECT_THROW(Settings::Load(dir / "absent.json"), SettingsError);
}

TEST(Settings, BadDocumentsAreClearErrors) {
    for (const std::string_view bad :
         {R"({"Const": )", "[1, 2]", R"({"Const": {"ipUrl": 5}})", R"({"frameCap": "fast"})", R"({"frameCap": -1})",
          R"({"folders": {"data": []}})", R"({"frameCap": 1e999})", R"({"frameCap": 99999999999999999999})",
          R"({"frameCap": 2.5})"}) {
        EXPECT_THROW(Settings::Parse(bad), SettingsError) << bad;
    }
}

// Numbers out of range, of any size, are errors naming the setting (and its range), the file
// named for a document it could not read.
TEST(Settings, NumbersOutOfRangeAreErrorsNamingTheSettingAndTheFile) {
    const struct {
        std::string_view document;
        const char* message;
    } cases[] = {
        {R"({"frameCap": 1e999})", "mine.json is not valid JSON"},
        {R"({"frameCap": 18446744073709551615})", "frameCap must be a whole number of frames per second from 0 to"},
        {R"({"frameCap": 2147483648})", "frameCap must be a whole number"},
        {R"({"frameCap": 1.5})", "frameCap must be a whole number"},
        {R"({"templates": {"maxDepth": 0}})", "templates.maxDepth must be a whole number of levels"},
        {R"({"templates": {"maxNodes": -3}})", "templates.maxNodes must be a whole number of scene objects"},
    };
    for (const auto& c : cases) {
        try {
            Settings::Parse(c.document, "mine.json");
            ADD_FAILURE() << c.document << " accepted";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.document << ": " << e.what();
        }
    }
    const Settings s = Settings::Parse(R"({"templates": {"maxDepth": 10, "maxNodes": 500}})");
    EXPECT_EQ(s.templateMaxDepth, 10);
    EXPECT_EQ(s.templateMaxNodes, 500);
}

// Limits stop the read as it goes: a file past 1 MiB is refused unread past the limit, and no
// document nests deeper than 16 levels (the tree is applied one level at a time) or holds more
// than 10000 values. Each error names the file; at the limits themselves the file is read.
TEST(Settings, LimitsStopTheReadWithAnErrorNamingTheFile) {
    const auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"a":)";
        text += "1";
        return text + std::string(static_cast<size_t>(levels), '}');
    };
    const auto values = [](size_t count) {  // the root, "extra", its array and count - 3 zeros
        std::string text = R"({"extra":[0)";
        for (size_t i = 4; i < count; ++i) text += ",0";
        return text + "]}";
    };
    const std::string padded = R"({"frameCap":30})" + std::string((size_t{1} << 20) - 15, ' ');
    const struct {
        std::string document;
        const char* error;  // nullptr: read
    } cases[] = {
        {padded, nullptr},
        {padded + " ", "mine.json is larger than 1048576 bytes"},
        {nested(16), nullptr},
        {nested(17), "mine.json is nested more than 16 levels deep"},
        {nested(100000), "mine.json is nested more than 16 levels deep"},
        {values(10000), nullptr},
        {values(10001), "mine.json has more than 10000 values"},
    };
    const test::TempDir dir;
    const test::LogCapture log;  // the unknown names' warnings
    for (const auto& c : cases) {
        test::WriteText(dir / "mine.json", c.document);
        for (const bool fromFile : {false, true}) {
            try {
                (void)(fromFile ? Settings::Load(dir / "mine.json") : Settings::Parse(c.document, "mine.json"));
                EXPECT_EQ(c.error, nullptr) << c.document.size() << " bytes accepted";
            } catch (const SettingsError& e) {
                ASSERT_NE(c.error, nullptr) << c.document.size() << " bytes: " << e.what();
                // Load names the file by its path, Parse by the source it is given.
                const std::string source = fromFile ? (dir / "mine.json").string() : "mine.json";
                EXPECT_EQ(e.what(), source + std::string(c.error).substr(std::string_view("mine.json").size()));
            }
        }
    }
    EXPECT_THROW(Settings::Load(dir.Path()), SettingsError) << "a folder is no settings file";
}

TEST(Settings, KeysAndIvsMustBeEightAsciiCharactersAndAreNeverShown) {
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"payloadCipher.key", "short17"},
        {"payloadCipher.iv", "toolong99"},
        {"textCipher.key", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"},  // 8 bytes, not ASCII
        {"textCipher.iv", "1234"},
    };
    for (const auto& [name, value] : bad) {
        Settings s;
        try {
            s.Set(name, value);
            ADD_FAILURE() << name << " accepted";
        } catch (const SettingsError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_EQ(message.find(value), std::string::npos) << message;
        }
    }
}

TEST(Settings, UnconfiguredKeysAreAnErrorWhenUsed) {
    const Settings s;
    EXPECT_THROW((void)s.PayloadKey(), SettingsError);
    EXPECT_THROW((void)s.TextIv(), SettingsError);
}

TEST(Settings, UnknownNamesWarnInTheFileAndFailAsOverrides) {
    const test::LogCapture log;
    const Settings s = Settings::Parse(R"({"Const": {"ipUrl": "a", "typo": "b"}})");
    EXPECT_EQ(s.ipUrl, "a");
    EXPECT_EQ(log->Lines(engine::LogLevel::Warning),
              std::vector<std::string>{"keel.json: unknown setting Const.typo ignored"});
    Settings t;
    EXPECT_THROW(t.Set("Const.typo", "x"), SettingsError);
}

TEST(Settings, OverridesBySettingName) {
    Settings s = Settings::Parse(kFull);
    s.Set("Const.ipUrl", "10.0.0.2:7000");
    s.Set("folders.cache", "/tmp/c");
    s.Set("frameCap", "0");
    EXPECT_EQ(s.ipUrl, "10.0.0.2:7000");
    EXPECT_EQ(s.cacheFolder, "/tmp/c");
    EXPECT_EQ(s.frameCap, 0);
    EXPECT_THROW(s.Set("frameCap", "12x"), SettingsError);
}

TEST(Settings, TransferTimeOutsHaveDefaultsAndReadFromTheFile) {
    const Settings defaults;
    EXPECT_EQ(defaults.connectTimeoutMs, 10000);
    EXPECT_EQ(defaults.lowSpeedBytesPerSecond, 1024);
    EXPECT_EQ(defaults.lowSpeedSeconds, 20);
    EXPECT_EQ(defaults.offlineStart, 0) << "off unless asked for";
    Settings s = Settings::Parse(R"({"update": {"connectTimeoutMs": 2500, "lowSpeedSeconds": 0}})");
    EXPECT_EQ(s.connectTimeoutMs, 2500);
    EXPECT_EQ(s.lowSpeedSeconds, 0);
    EXPECT_EQ(s.lowSpeedBytesPerSecond, 1024);
    s.Set("update.lowSpeedBytesPerSecond", "512");
    EXPECT_EQ(s.lowSpeedBytesPerSecond, 512);
    EXPECT_THROW(s.Set("update.connectTimeoutMs", "-1"), SettingsError);
    EXPECT_THROW(Settings::Parse(R"({"update": {"lowSpeedSeconds": "20"}})"), SettingsError);
}

TEST(Settings, TheBundleInflationLimitHasADefaultAndMustBePositive) {
    EXPECT_EQ(Settings().bundleMaxUncompressedBytes, int64_t{1} << 30);
    EXPECT_EQ(Settings::Parse(R"({"bundles": {"maxUncompressedBytes": 4096}})").bundleMaxUncompressedBytes, 4096);
    EXPECT_THROW(Settings::Parse(R"({"bundles": {"maxUncompressedBytes": 0}})"), SettingsError);
}

TEST(Settings, InstallValidatesAndReplacesTheCurrentSettings) {
    const auto before = Settings::Current();
    Settings bad;
    bad.payloadCipher.key = "seven77";
    EXPECT_THROW(Settings::Install(bad), SettingsError);
    EXPECT_EQ(Settings::Current(), before);

    Settings::Install(Settings::Parse(kFull));
    EXPECT_EQ(Settings::Current()->ScriptName, "logic");
    Settings::Install(*before);
}

}  // namespace
}  // namespace keel
