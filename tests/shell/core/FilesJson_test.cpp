#include "shell/core/FilesJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Hero {
    std::string name;
    int level = 0;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Hero, name, level)
    bool operator==(const Hero&) const = default;
};

TEST(EncodeObject, StringsAsTheyAreEverythingElseAsCompactJson) {
    EXPECT_EQ(UtilsExtend::EncodeObject("abc"), "abc");
    EXPECT_EQ(UtilsExtend::EncodeObject(std::string("a\"b")), "a\"b");
    EXPECT_EQ(UtilsExtend::EncodeObject(5), "5");
    EXPECT_EQ(UtilsExtend::EncodeObject(nullptr), "null");
    EXPECT_EQ(UtilsExtend::EncodeObject(std::optional<Hero>()), "null");
    EXPECT_EQ(UtilsExtend::EncodeObject(Hero{"Ann", 3}), R"({"level":3,"name":"Ann"})");
    EXPECT_EQ(UtilsExtend::EncodeObject(std::map<std::string, double>{{"x", 1.5}}), R"({"x":1.5})");
    EXPECT_EQ(UtilsExtend::EncodeObject(json("text")), "text");
}

TEST(ToJson, NullGivesTheEmptyTextAndAnythingElseItsEncoding) {
    EXPECT_EQ(UtilsExtend::ToJson(nullptr), "");
    EXPECT_EQ(UtilsExtend::ToJson(std::optional<int>()), "");
    EXPECT_EQ(UtilsExtend::ToJson(std::optional<int>(7)), "7");
    EXPECT_EQ(UtilsExtend::ToJson(std::vector<int>{1, 2}), "[1,2]");
}

TEST(Format, JoinsElementTextsAndTrimsOuterCommas) {
    EXPECT_EQ(UtilsExtend::Format(std::vector<json>{1, "a", 2}, "ignored"), "1,a,2");
    EXPECT_EQ(UtilsExtend::Format(std::vector<std::string>{",x", "y,"}, ""), "x,y");
    EXPECT_EQ(UtilsExtend::Format(std::vector<int>{}, ""), "");
    EXPECT_EQ(UtilsExtend::Format(nullptr, ""), "");
    EXPECT_EQ(UtilsExtend::Format(std::vector<Hero>{{"a", 1}}, ""), R"({"level":1,"name":"a"})");
}

TEST(DecodeJson, ReadsValuesAndLogsEveryFailureFollowedByTheInput) {
    test::LogCapture log;
    EXPECT_EQ(UtilsExtend::DecodeJson<Hero>(R"({"name":"Bo","level":9})"), (Hero{"Bo", 9}));
    EXPECT_EQ(UtilsExtend::DecodeJson<Hero>("null"), std::nullopt);
    EXPECT_TRUE(log->Lines().empty());
    for (const std::string bad : {"{not json", R"({"name":5})", "[1,2"}) {
        log->Clear();
        EXPECT_EQ(UtilsExtend::DecodeJson<Hero>(bad), std::nullopt);
        const auto lines = log->Lines(engine::LogLevel::Error);
        ASSERT_EQ(lines.size(), 1U) << bad;
        EXPECT_TRUE(lines[0].ends_with(bad)) << lines[0];
        EXPECT_GT(lines[0].size(), bad.size()) << "the failure's text comes first";
    }
}

// The limits stop the parser at the first value past one; the refusal is logged as any bad JSON,
// with at most the first kLoggedInputBytes of the input repeated.
TEST(DecodeJson, LimitsRefuseTheTextAndTheLogRepeatsOnlyItsStart) {
    test::LogCapture log;
    const auto array = [](size_t zeros) {
        std::string text = "[0";
        for (size_t i = 1; i < zeros; ++i) text += ",0";
        return text + "]";
    };
    const struct {
        std::string text;
        const char* failure;  // what the log line says, nullptr: read
    } cases[] = {
        {std::string(64, '[') + std::string(64, ']'), nullptr},
        {std::string(65, '[') + std::string(65, ']'), "the JSON text is nested more than 64 levels deep: "},
        {array(199999), nullptr},  // with the array itself, 200000 values
        {array(200000), "the JSON text has more than 200000 values: "},
        {"\"" + std::string(UtilsExtend::kDataJsonLimits.maxBytes, 'x') + "\"",
         "the JSON text is larger than 4194304 bytes: "},
    };
    for (const auto& c : cases) {
        log->Clear();
        const auto decoded = UtilsExtend::DecodeJson<nlohmann::json>(c.text);
        EXPECT_EQ(decoded.has_value(), c.failure == nullptr) << c.text.size() << " bytes";
        const auto lines = log->Lines(engine::LogLevel::Error);
        if (c.failure == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.text.size() << " bytes";
            continue;
        }
        ASSERT_EQ(lines.size(), 1U) << c.text.size() << " bytes";
        const std::string_view repeated = std::string_view(c.text).substr(0, UtilsExtend::kLoggedInputBytes);
        EXPECT_EQ(lines[0], c.failure + std::string(repeated) + (c.text.size() > repeated.size() ? "…" : ""));
    }
}

TEST(FileOrFolderName, TakesWhatFollowsTheLastSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c.txt", "c.txt"}, {"a/b/", ""}, {"a\\b\\c", "c"},
        {"plain", "plain"},     {"", ""},     {"x/y\\z.json", "z.json"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(UtilsExtend::FileOrFolderName(path), name) << path;
}

TEST(GetConfigPath, IsThePackagedContentAsAJarUrl) {
    const std::string before = engine::Application::DataPath();
    engine::Application::SetDataPath("/data/app/game.apk");
    EXPECT_EQ(UtilsExtend::GetConfigPath(), "jar:file:///data/app/game.apk!/assets/");
    engine::Application::SetDataPath(before);
}

class DataFilesTest : public ::testing::Test {
protected:
    DataFilesTest() : before(engine::Application::PersistentDataPath()) {
        fs::create_directories(folder / "data" / "saves");
        engine::Application::SetPersistentDataPath((folder / "data").string());
    }
    ~DataFilesTest() override { engine::Application::SetPersistentDataPath(before); }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    test::TempDir folder;
    std::string before;
    test::LogCapture log;
};

TEST_F(DataFilesTest, WriterDecoderReplacesTheWholeFileAndFileDecoderReadsItBack) {
    const fs::path file = folder / "data" / "saves" / "hero.json";
    Write(file, std::string(200, 'x'));
    UtilsExtend::WriterDecoder("saves/hero.json", Hero{"Cy", 4});
    EXPECT_EQ(Read(file), R"({"level":4,"name":"Cy"})");
    EXPECT_TRUE(log->Contains("saves/hero.json写入成功!!"));
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("saves/hero.json"), (Hero{"Cy", 4}));
    UtilsExtend::WriterDecoder("note.txt", "plain text");
    EXPECT_EQ(Read(folder / "data" / "note.txt"), "plain text");
}

TEST_F(DataFilesTest, FileDecoderDropsAByteOrderMark) {
    Write(folder / "data" / "bom.json", "\xEF\xBB\xBF{\"name\":\"Di\",\"level\":1}");
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("bom.json"), (Hero{"Di", 1}));
    Write(folder / "data" / "utf16.json", std::string("\xFF\xFE\x35\x00", 4));
    EXPECT_EQ(UtilsExtend::FileDecoder<int>("utf16.json"), 5);
}

// A file past the size limit is refused after reading one byte beyond it, and logged; one at the
// limit is read whole.
TEST_F(DataFilesTest, FileDecoderRefusesAFileLargerThanTheLimit) {
    const size_t limit = UtilsExtend::kDataJsonLimits.maxBytes;
    Write(folder / "data" / "at-limit.json", "[1" + std::string(limit - 3, ' ') + "]");
    Write(folder / "data" / "past-limit.json", "[1" + std::string(limit - 2, ' ') + "]");
    EXPECT_EQ(UtilsExtend::FileDecoder<std::vector<int>>("at-limit.json"), std::vector<int>{1});
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty());
    EXPECT_EQ(UtilsExtend::FileDecoder<std::vector<int>>("past-limit.json"), std::nullopt);
    const auto lines = log->Lines(engine::LogLevel::Error);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("the file past-limit.json is larger than 4194304 bytes: [1  ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("…")) << "only the start of the file is repeated";
    log->Clear();
    Write(folder / "data" / "wrong-type.json", R"({"name":5})");
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("wrong-type.json"), std::nullopt);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U) << "a value of the wrong type is logged too";
}

TEST_F(DataFilesTest, AMissingFileIsAFileError) {
    EXPECT_THROW((void)UtilsExtend::FileDecoder<Hero>("saves/none.json"), fs::filesystem_error);
}

TEST_F(DataFilesTest, PathsThatLeaveTheDataFolderAreRefusedBeforeAnyAccess) {
    Write(folder / "outside.json", "{\"name\":\"out\",\"level\":0}");
    fs::create_symlink(folder.Path(), folder / "data" / "link");
    const std::string paths[] = {"../outside.json", "saves/../../outside.json", (folder / "outside.json").string(),
                                 "link/outside.json", ""};
    for (const std::string& path : paths) {
        EXPECT_THROW((void)UtilsExtend::FileDecoder<Hero>(path), std::invalid_argument) << path;
        EXPECT_THROW(UtilsExtend::WriterDecoder(path, 1), std::invalid_argument) << path;
    }
    EXPECT_THROW((void)UtilsExtend::LoadAllFiles("..", std::nullopt), std::invalid_argument);
    EXPECT_EQ(Read(folder / "outside.json"), "{\"name\":\"out\",\"level\":0}") << "nothing written outside";
    EXPECT_FALSE(log->Contains("../outside.json写入成功!!"));
}

TEST_F(DataFilesTest, LoadAllFilesListsTheFolderMatchingTheMask) {
    for (const char* name : {"a.json", "b.json", "c.txt", "ab.json"}) Write(folder / "data" / "saves" / name, "1");
    fs::create_directories(folder / "data" / "saves" / "sub.json");
    Write(folder / "data" / "saves" / "sub.json" / "deep.json", "1");
    const std::string saves = fs::weakly_canonical(folder / "data" / "saves").string() + "/";
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "*.json"),
              (std::vector<std::string>{saves + "a.json", saves + "ab.json", saves + "b.json"}));
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "?.json"),
              (std::vector<std::string>{saves + "a.json", saves + "b.json"}));
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", std::nullopt).size(), 4U);
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "a*n").size(), 2U);
}

}  // namespace
}  // namespace keel
