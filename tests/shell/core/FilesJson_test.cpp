/*
 * Exercises the JSON helpers and the file helpers built on them: values go out as text, text comes
 * back under limits on size, depth and value count, and numbers are checked against the range of
 * their field. Bad content is reported twice, as std::nullopt and as an error line, so the decode
 * tests read both the result and a LogCapture, which they clear between cases. A path that leaves
 * the data folder, or a missing file, throws instead. The file tests share a fixture that points
 * the engine's global data path at a temporary folder and afterwards puts the old path back.
 */
#include "shell/core/FilesJson.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    KEEL_JSON_TYPE(Hero, name, level)
    bool operator==(const Hero&) const = default;
};

TEST(EncodeObject, StringsAsTheyAreEverythingElseAsCompactJson) {
    EXPECT_EQ(UtilsExtend::EncodeObject("abc"), "abc");
    // A string passes through without quotes or escapes, so the inner quote stays bare and the
    // result is not itself JSON. A json value that holds a string gets the same treatment in the
    // last case.
    EXPECT_EQ(UtilsExtend::EncodeObject(std::string("a\"b")), "a\"b");
    EXPECT_EQ(UtilsExtend::EncodeObject(5), "5");
    EXPECT_EQ(UtilsExtend::EncodeObject(nullptr), "null");
    EXPECT_EQ(UtilsExtend::EncodeObject(std::optional<Hero>()), "null");
    // Keys come out sorted, because nlohmann's default object is an ordered map: level precedes
    // name although the struct declares them the other way round.
    EXPECT_EQ(UtilsExtend::EncodeObject(Hero{"Ann", 3}), R"({"level":3,"name":"Ann"})");
    EXPECT_EQ(UtilsExtend::EncodeObject(std::map<std::string, double>{{"x", 1.5}}), R"({"x":1.5})");
    EXPECT_EQ(UtilsExtend::EncodeObject(json("text")), "text");
}

// ToJson parts from EncodeObject on null: EncodeObject(nullptr) gives the four letters "null",
// ToJson(nullptr) gives no text. An empty optional counts as null in both.
TEST(ToJson, NullGivesTheEmptyTextAndAnythingElseItsEncoding) {
    EXPECT_EQ(UtilsExtend::ToJson(nullptr), "");
    EXPECT_EQ(UtilsExtend::ToJson(std::optional<int>()), "");
    EXPECT_EQ(UtilsExtend::ToJson(std::optional<int>(7)), "7");
    EXPECT_EQ(UtilsExtend::ToJson(std::vector<int>{1, 2}), "[1,2]");
}

TEST(Format, JoinsElementTextsAndTrimsOuterCommas) {
    EXPECT_EQ(UtilsExtend::Format(std::vector<json>{1, "a", 2}, "ignored"), "1,a,2");
    // Trimming is done on the joined text: ",x" and "y," join to ",x,y,", which loses its outer
    // commas and becomes "x,y". The comma between the elements stays.
    EXPECT_EQ(UtilsExtend::Format(std::vector<std::string>{",x", "y,"}, ""), "x,y");
    EXPECT_EQ(UtilsExtend::Format(std::vector<int>{}, ""), "");
    EXPECT_EQ(UtilsExtend::Format(nullptr, ""), "");
    EXPECT_EQ(UtilsExtend::Format(std::vector<Hero>{{"a", 1}}, ""), R"({"level":1,"name":"a"})");
}

TEST(DecodeJson, ReadsValuesAndLogsEveryFailureFollowedByTheInput) {
    test::LogCapture log;
    EXPECT_EQ(UtilsExtend::DecodeJson<Hero>(R"({"name":"Bo","level":9})"), (Hero{"Bo", 9}));
    // JSON null is a valid answer, not a failure: it gives std::nullopt like bad input does, but
    // leaves the log empty. The log is what tells the two apart.
    EXPECT_EQ(UtilsExtend::DecodeJson<Hero>("null"), std::nullopt);
    EXPECT_TRUE(log->Lines().empty());
    // The three inputs fail in different ways: broken syntax, a member of the wrong type, and text
    // that ends too early.
    for (const std::string bad : {"{not json", R"({"name":5})", "[1,2"}) {
        log->Clear();
        EXPECT_EQ(UtilsExtend::DecodeJson<Hero>(bad), std::nullopt);
        const auto lines = log->Lines(engine::LogLevel::Error);
        // ASSERT stops the test here when the count is wrong, since the next lines index lines[0].
        ASSERT_EQ(lines.size(), 1U) << bad;
        EXPECT_TRUE(lines[0].ends_with(bad)) << lines[0];
        EXPECT_GT(lines[0].size(), bad.size()) << "the failure's text comes first";
    }
}

// The limits stop the parser at the first value past one; the refusal is logged as any bad JSON,
// with at most the first kLoggedInputBytes of the input repeated.
TEST(DecodeJson, LimitsRefuseTheTextAndTheLogRepeatsOnlyItsStart) {
    test::LogCapture log;
    // Builds an array with the given number of zeros. The first zero is already in the opening
    // text, so the loop starts at 1: array(3) is "[0,0,0]".
    const auto array = [](size_t zeros) {
        std::string text = "[0";
        for (size_t i = 1; i < zeros; ++i) text += ",0";
        return text + "]";
    };
    // The cases sit on both sides of the limits. 64 nested arrays pass and 65 fail; 199999 zeros
    // plus their array make 200000 values and pass, one more zero fails. In the last case the
    // string's content alone fills maxBytes, so its two quotes take the text two bytes past the
    // limit.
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
        // substr stops at the end of a shorter text, so such an input is expected whole and
        // without the ellipsis. The ellipsis marks a text that was really cut.
        const std::string_view repeated = std::string_view(c.text).substr(0, UtilsExtend::kLoggedInputBytes);
        EXPECT_EQ(lines[0], c.failure + std::string(repeated) + (c.text.size() > repeated.size() ? "…" : ""));
    }
}

// A number read into an arithmetic field must fit the field's type: one that does not is a decode
// failure (a floating-point one past the range would be undefined to convert, an integer one
// would wrap). One that fits reads as before, a floating-point one into an integer field
// truncated toward zero.
template <class T>
std::optional<std::string> Decoded(std::string_view text) {
    // The value is turned back into JSON text so that results of different types can be compared
    // as strings. This also shows the stored precision: 16777217 read as a float comes back as
    // 16777216.0, the nearest float.
    const std::optional<T> value = UtilsExtend::DecodeJson<T>(text);
    return value ? std::optional(json(*value).dump()) : std::nullopt;
}

TEST(DecodeJson, ANumberMustFitItsFieldsType) {
    using Decode = std::optional<std::string> (*)(std::string_view);
    // Truncation comes before the range check: -2147483648.9 becomes -2147483648 and fits an int,
    // -0.5 becomes 0 and fits an unsigned, but -1.0 stays -1 and is refused. Near the 64-bit ends
    // the double's own value counts: 9.223372036854775808e18 is exactly 2^63, one past the int64_t
    // maximum, while its negative is the minimum and reads.
    const struct {
        // A plain function pointer lets instantiations of Decoded for different field types share
        // one table.
        Decode decode;
        std::string text;
        std::optional<std::string> read;  // the value read, as JSON; std::nullopt: refused
    } cases[] = {
        {Decoded<int>, "2147483647", "2147483647"},
        {Decoded<int>, "-2147483648", "-2147483648"},
        {Decoded<int>, "2147483648", std::nullopt},
        {Decoded<int>, "-2147483649", std::nullopt},
        {Decoded<int>, "3000000000", std::nullopt},
        {Decoded<int>, "3.0", "3"},
        {Decoded<int>, "3.7", "3"},
        {Decoded<int>, "-2147483648.9", "-2147483648"},
        {Decoded<int>, "2147483647.5", "2147483647"},
        {Decoded<int>, "2147483648.0", std::nullopt},
        {Decoded<int>, "-2147483649.0", std::nullopt},
        {Decoded<int>, "7.77778e+12", std::nullopt},
        {Decoded<int>, "1e308", std::nullopt},
        {Decoded<int>, "18446744073709551616", std::nullopt},  // past uint64: read as floating-point
        {Decoded<unsigned>, "4294967295", "4294967295"},
        {Decoded<unsigned>, "4294967296", std::nullopt},
        {Decoded<unsigned>, "-1", std::nullopt},
        {Decoded<unsigned>, "-1.0", std::nullopt},
        {Decoded<unsigned>, "-0.5", "0"},
        {Decoded<uint8_t>, "255", "255"},
        {Decoded<uint8_t>, "256", std::nullopt},
        {Decoded<int8_t>, "-129", std::nullopt},
        {Decoded<int64_t>, "-9223372036854775808", "-9223372036854775808"},
        {Decoded<int64_t>, "9223372036854775807", "9223372036854775807"},
        {Decoded<int64_t>, "9223372036854775808", std::nullopt},
        {Decoded<int64_t>, "-9.223372036854775808e18", "-9223372036854775808"},
        {Decoded<int64_t>, "9.223372036854775808e18", std::nullopt},
        {Decoded<uint64_t>, "18446744073709551615", "18446744073709551615"},
        {Decoded<uint64_t>, "-1", std::nullopt},
        {Decoded<uint64_t>, "1.8446744073709552e19", std::nullopt},
        {Decoded<float>, "3.5", "3.5"},
        {Decoded<float>, "16777217", "16777216.0"},
        {Decoded<float>, "1e38", "9.999999680285692e+37"},
        {Decoded<float>, "-1e39", std::nullopt},
        {Decoded<double>, "7.77778e+12", "7777780000000.0"},
        {Decoded<double>, "18446744073709551615", "1.8446744073709552e+19"},
        {Decoded<bool>, "1", std::nullopt},
        {Decoded<std::vector<int>>, "[1,2]", "[1,2]"},
        {Decoded<std::vector<int>>, "[1,2147483648]", std::nullopt},
        {Decoded<std::vector<std::vector<unsigned>>>, "[[1],[2,-3]]", std::nullopt},
        {Decoded<std::map<std::string, unsigned>>, R"({"a":1,"b":-1})", std::nullopt},
        {Decoded<std::map<std::string, int>>, R"({"a":7.77778e+12})", std::nullopt},
        {Decoded<std::map<int, int>>, "[[1,2],[3,4]]", "[[1,2],[3,4]]"},
        {Decoded<std::map<int, int>>, "[[1,2],[3,4294967296]]", std::nullopt},
        {Decoded<std::pair<int, std::string>>, R"([1e10,"a"])", std::nullopt},
        {Decoded<std::array<int, 1>>, "[1,1e300]", "[1]"},  // what is not read is not checked
        {Decoded<Hero>, R"({"name":"Bo","level":3.0})", R"({"level":3,"name":"Bo"})"},
        {Decoded<Hero>, R"({"name":"Bo","level":7.77778e+12})", std::nullopt},
        {Decoded<Hero>, R"({"name":"Bo","level":-2147483649})", std::nullopt},
    };
    test::LogCapture log;
    for (const auto& c : cases) {
        log->Clear();
        EXPECT_EQ(c.decode(c.text), c.read) << c.text;
        // A refusal costs exactly one error line, also when the bad number sits deep inside a
        // container, and a successful read costs none.
        EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), c.read ? 0U : 1U) << c.text;
    }
}

// Puts structures in a vector and fixed arrays in a map, so that a refused number lies several
// levels down and its reported place needs both keys and indexes.
struct Party {
    std::vector<Hero> heroes;
    std::map<std::string, std::array<uint16_t, 2>> spans;
};
KEEL_JSON_TYPE_NON_INTRUSIVE(Party, heroes, spans)

// Declared with nlohmann's own macro: the check cannot see its members, so it reads as before.
struct PlainHero {
    std::string name;
    int level = 0;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(PlainHero, name, level)
    bool operator==(const PlainHero&) const = default;
};

TEST(DecodeJson, AStructureOfNlohmannsOwnMacroStillReads) {
    EXPECT_EQ(UtilsExtend::DecodeJson<PlainHero>(R"({"name":"Bo","level":3})"), (PlainHero{"Bo", 3}));
    // Inside a vector the elements still convert, so a type the range check cannot look into does
    // not make its container unreadable.
    EXPECT_EQ(UtilsExtend::DecodeJson<std::vector<PlainHero>>(R"([{"name":"A","level":1}])"),
              (std::vector<PlainHero>{{"A", 1}}));
}

// The log line names the number, where it lies (a JSON pointer) and the range of its field.
TEST(DecodeJson, ANumberThatDoesNotFitIsLoggedWithItsPlaceAndRange) {
    test::LogCapture log;
    // A JSON pointer writes "~" as "~0" and "/" as "~1", so the key "a/b~c" appears as "a~1b~0c"
    // and cannot be taken for two steps. Array positions count from zero. The number is printed as
    // parsed, which turns -3e9 into -3000000000.0.
    const struct {
        std::string text;
        std::string failure;
    } cases[] = {
        {R"({"heroes":[{"name":"a","level":1},{"name":"b","level":-3e9}],"spans":{}})",
         "the number -3000000000.0 at /heroes/1/level is outside -2147483648 to 2147483647: "},
        {R"({"heroes":[],"spans":{"a/b~c":[1,65536]}})",
         "the number 65536 at /spans/a~1b~0c/1 is outside 0 to 65535: "},
    };
    for (const auto& c : cases) {
        log->Clear();
        EXPECT_EQ(UtilsExtend::DecodeJson<Party>(c.text), std::nullopt) << c.text;
        const auto lines = log->Lines(engine::LogLevel::Error);
        ASSERT_EQ(lines.size(), 1U) << c.text;
        EXPECT_EQ(lines[0], c.failure + c.text);
    }
    // A member the structure does not declare is not read, so not checked; a fitting one reads.
    EXPECT_EQ(UtilsExtend::DecodeJson<Hero>(R"({"name":"Bo","level":2.0,"extra":1e300})"), (Hero{"Bo", 2}));
    // The message shows the number in two forms: 7777780000000.0 as parsed, and after the last
    // colon 7.77778e+12 as the input spelled it.
    EXPECT_EQ(UtilsExtend::DecodeJson<int>("7.77778e+12"), std::nullopt);
    EXPECT_TRUE(log->Contains("the number 7777780000000.0 is outside -2147483648 to 2147483647: 7.77778e+12"))
        << "the outermost value has no place";
    EXPECT_EQ(UtilsExtend::DecodeJson<float>("1e39"), std::nullopt);
    EXPECT_TRUE(log->Contains("the number 1e+39 is outside -3.4028235e+38 to 3.4028235e+38: 1e39"));
}

TEST(FileOrFolderName, TakesWhatFollowsTheLastSeparator) {
    // Slash and backslash both separate, and the last of either kind decides: "x/y\\z.json" gives
    // "z.json". A trailing separator leaves an empty name, and a path without one is returned
    // whole.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b/c.txt", "c.txt"}, {"a/b/", ""}, {"a\\b\\c", "c"},
        {"plain", "plain"},     {"", ""},     {"x/y\\z.json", "z.json"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(UtilsExtend::FileOrFolderName(path), name) << path;
}

TEST(GetConfigPath, IsThePackagedContentAsAJarUrl) {
    // The data path is global to the process, so it is saved here and set back at the end. A
    // failed EXPECT does not leave the test, so the restore still runs after a mismatch.
    const std::string before = engine::Application::DataPath();
    engine::Application::SetDataPath("/data/app/game.apk");
    EXPECT_EQ(UtilsExtend::GetConfigPath(), "jar:file:///data/app/game.apk!/assets/");
    engine::Application::SetDataPath(before);
}

class DataFilesTest : public ::testing::Test {
protected:
    // The old path is read in the initializer list, before the body replaces it. folder is a
    // member and therefore already exists when the body uses it.
    DataFilesTest() : before(engine::Application::PersistentDataPath()) {
        // The data folder lies one level below the temporary one, so that "../outside.json" leaves
        // the data folder but still names a file inside the test's own directory.
        fs::create_directories(folder / "data" / "saves");
        engine::Application::SetPersistentDataPath((folder / "data").string());
    }
    // Runs before the members are destroyed, so the engine stops pointing at the temporary folder
    // while that folder object still exists.
    ~DataFilesTest() override { engine::Application::SetPersistentDataPath(before); }
    // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty
    // string.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // bytes are in place for the next call.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    test::TempDir folder;
    std::string before;
    test::LogCapture log;
};

TEST_F(DataFilesTest, WriterDecoderReplacesTheWholeFileAndFileDecoderReadsItBack) {
    const fs::path file = folder / "data" / "saves" / "hero.json";
    // The old content is much longer than the new, so a write that did not truncate would leave
    // x's behind the JSON.
    Write(file, std::string(200, 'x'));
    UtilsExtend::WriterDecoder("saves/hero.json", Hero{"Cy", 4});
    EXPECT_EQ(Read(file), R"({"level":4,"name":"Cy"})");
    EXPECT_TRUE(log->Contains("saves/hero.json写入成功!!"));
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("saves/hero.json"), (Hero{"Cy", 4}));
    // Text is written as it is, without quotes, in line with EncodeObject.
    UtilsExtend::WriterDecoder("note.txt", "plain text");
    EXPECT_EQ(Read(folder / "data" / "note.txt"), "plain text");
}

TEST_F(DataFilesTest, FileDecoderDropsAByteOrderMark) {
    Write(folder / "data" / "bom.json", "\xEF\xBB\xBF{\"name\":\"Di\",\"level\":1}");
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("bom.json"), (Hero{"Di", 1}));
    // The length is given because the text contains a zero byte, which would otherwise end it
    // early. After the UTF-16 little-endian mark comes the digit 5 in two bytes, so the mark also
    // selects how the rest is decoded.
    Write(folder / "data" / "utf16.json", std::string("\xFF\xFE\x35\x00", 4));
    EXPECT_EQ(UtilsExtend::FileDecoder<int>("utf16.json"), 5);
}

// A file past the size limit is refused after reading one byte beyond it, and logged; one at the
// limit is read whole.
TEST_F(DataFilesTest, FileDecoderRefusesAFileLargerThanTheLimit) {
    const size_t limit = UtilsExtend::kDataJsonLimits.maxBytes;
    // Two opening bytes, limit - 3 blanks and the closing bracket add up to exactly the limit. The
    // second file has one blank more and so is one byte over.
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
    log->Clear();
    Write(folder / "data" / "too-high.json", R"({"name":"Ed","level":1e10})");
    EXPECT_EQ(UtilsExtend::FileDecoder<Hero>("too-high.json"), std::nullopt);
    // Unlike DecodeJson, which repeats its input verbatim, this line shows the parsed value
    // written out again: level comes before name, and 1e10 has become 10000000000.0.
    EXPECT_TRUE(log->Contains(R"(the number 10000000000.0 at /level is outside -2147483648 to 2147483647: )"
                              R"({"level":10000000000.0,"name":"Ed"})"))
        << "a number that does not fit is logged as the value read";
}

// A file that is absent throws, whereas one that is present but holds bad JSON gives std::nullopt.
// Callers have to handle both.
TEST_F(DataFilesTest, AMissingFileIsAFileError) {
    EXPECT_THROW((void)UtilsExtend::FileDecoder<Hero>("saves/none.json"), fs::filesystem_error);
}

TEST_F(DataFilesTest, PathsThatLeaveTheDataFolderAreRefusedBeforeAnyAccess) {
    // The outside file exists and holds a valid Hero, so a read that got through would return a
    // value instead of throwing.
    Write(folder / "outside.json", "{\"name\":\"out\",\"level\":0}");
    // The link points from the data folder back to its parent. "link/outside.json" has no ".." and
    // is relative, so it can be refused only by resolving the link.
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
    // A folder whose name matches the mask. Neither it nor the file inside it may be listed:
    // LoadAllFiles returns files and does not descend.
    fs::create_directories(folder / "data" / "saves" / "sub.json");
    Write(folder / "data" / "saves" / "sub.json" / "deep.json", "1");
    // The returned paths have their symbolic links resolved, so the expected prefix is resolved
    // too; the temporary directory may itself lie behind a link.
    const std::string saves = fs::weakly_canonical(folder / "data" / "saves").string() + "/";
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "*.json"),
              (std::vector<std::string>{saves + "a.json", saves + "ab.json", saves + "b.json"}));
    // "?" stands for exactly one character, which leaves out ab.json.
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "?.json"),
              (std::vector<std::string>{saves + "a.json", saves + "b.json"}));
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", std::nullopt).size(), 4U);
    // The mask has to cover the whole name: "a*n" takes a.json and ab.json, which begin with a and
    // end in n.
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves", "a*n").size(), 2U);
}

}  // namespace
}  // namespace keel
