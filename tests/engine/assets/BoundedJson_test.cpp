/*
 * Checks a JSON reader that enforces limits on bytes, nesting and number of values while it
 * parses. The tests compare the fault, its detail and the resulting tree with what the limits
 * allow, and take nlohmann's own parser as the reference for accepted text. A recording watcher,
 * told as containers open and close, shows how far parsing got and can stop it. The last test
 * applies the byte limit to files.
 */
#include "engine/core/BoundedJson.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

using nlohmann::json;

TEST(BoundedJson, LimitsAndSyntaxErrorsAreFaultsWithTheirReason) {
    struct Case {
        std::string text;
        JsonLimits limits;
        JsonFault fault;
        const char* detail;  // a part of it
    };
    // The limits are bytes, depth and values in that order, and reaching one exactly is still
    // accepted: [1,2,3] has 7 bytes and passes with 7, while one trailing space fails it. A
    // container counts as a value, so [1,2,3] makes 4. The object with two members makes 5:
    // itself, two names and two numbers.
    const Case cases[] = {
        {"[1,2,3]", {7, 8, 8}, JsonFault::None, ""},
        {"[1,2,3] ", {7, 8, 8}, JsonFault::TooLarge, "is larger than 7 bytes"},
        {"[[[]]]", {100, 3, 100}, JsonFault::None, ""},
        {"[[[[]]]]", {100, 3, 100}, JsonFault::TooDeep, "is nested more than 3 levels deep"},
        {R"({"a":{"b":{"c":{}}}})", {100, 3, 100}, JsonFault::TooDeep, "is nested more than 3 levels deep"},
        {"[1,2,3]", {100, 8, 4}, JsonFault::None, ""},
        {"[1,2,3,4]", {100, 8, 4}, JsonFault::TooManyValues, "has more than 4 values"},
        {R"({"a":1,"b":2})", {100, 8, 4}, JsonFault::TooManyValues, "has more than 4 values"},  // names count
        {"", {}, JsonFault::NotJson, "is not valid JSON"},
        {"{", {}, JsonFault::NotJson, "is not valid JSON"},
        {"[1] [2]", {}, JsonFault::NotJson, "is not valid JSON"},
        {"1e999", {}, JsonFault::NotJson, "number overflow"},
        {"[1,", {100, 8, 1}, JsonFault::TooManyValues, "has more than 1 values"},  // the first fault stands
    };
    for (const auto& c : cases) {
        const JsonRead read = ReadJson(c.text, c.limits);
        EXPECT_EQ(read.fault, c.fault) << c.text;
        EXPECT_NE(read.detail.find(c.detail), std::string::npos) << c.text << ": " << read.detail;
        EXPECT_EQ(static_cast<bool>(read), c.fault == JsonFault::None) << c.text;
        // A failed read hands back a null value, so a half-built tree cannot pass for a result.
        EXPECT_TRUE(read || read.value.is_null()) << c.text;
    }
}

TEST(BoundedJson, BuildsTheTreeTheLibraryParserBuilds) {
    const std::string text = R"({"z": [1, -2, 18446744073709551615, 2.5e3, true, null, "t\u00e9\n"],
                                 "a": {"dup": 1, "dup": 2, "empty": {}, "list": []}, "m": "ok"})";
    const JsonRead read = ReadJson(text);
    ASSERT_TRUE(read) << read.detail;
    EXPECT_EQ(read.value, json::parse(text));
    EXPECT_EQ(read.value["z"][2].get<uint64_t>(), 18446744073709551615u);

    const OrderedJsonRead ordered = ReadOrderedJson(text);
    ASSERT_TRUE(ordered);
    std::vector<std::string> keys;
    for (const auto& item : ordered.value.items()) keys.push_back(item.key());
    // The default json sorts its keys and would give a, m, z, so this order shows that the ordered
    // read keeps the text's own.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(ordered.value.dump(), nlohmann::ordered_json::parse(text).dump());
}

// Records every object and array as it opens; refuses the one after `allow`.
struct Recorder final : JsonWatcher {
    size_t allow = SIZE_MAX;
    std::vector<std::string> opened;  // "{" or "[", then the member name or "-"
    int open = 0;
    bool Open(bool isObject, const std::string* key) override {
        // The check comes before the push, so a refused opening is neither recorded nor counted in
        // open.
        if (opened.size() == allow) return false;
        opened.push_back(std::string(isObject ? "{" : "[") + (key != nullptr ? *key : "-"));
        ++open;
        return true;
    }
    void Close() override { --open; }
};

TEST(BoundedJson, TheWatcherSeesEachOpeningWithItsMemberName) {
    Recorder watcher;
    ASSERT_TRUE(ReadJson(R"({"a": [{"b": {}}, []], "c": 1})", {}, &watcher));
    EXPECT_EQ(watcher.opened, (std::vector<std::string>{"{-", "[a", "{-", "{b", "[-"}));
    EXPECT_EQ(watcher.open, 0) << "every opening is closed";

    Recorder refusing;
    // The outer array and its first element use up the two; the second element is refused and the
    // object after it is not reached.
    refusing.allow = 2;
    const JsonRead read = ReadJson(R"([[], [], {"x": []}])", {}, &refusing);
    EXPECT_EQ(read.fault, JsonFault::Stopped);
    EXPECT_EQ(refusing.opened.size(), 2u);
}

// The parser stops at the limit: nothing past it is even looked at, so text after it that would
// cost memory (or is not JSON at all) changes nothing.
TEST(BoundedJson, ParsingStopsAtTheFirstValuePastALimit) {
    std::string text = "[";
    for (int i = 0; i < 100000; ++i) text += "[],";
    text += "oops";
    Recorder watcher;
    // The byte limit is the text's own size and the nesting is only 2 deep, which leaves the value
    // count to stop the parser before the bad tail. The outer array is itself one of the 10.
    const JsonRead read = ReadJson(text, {text.size(), 8, 10}, &watcher);
    EXPECT_EQ(read.fault, JsonFault::TooManyValues);
    EXPECT_LE(watcher.opened.size(), 10u);

    // The value limit is ten times the number of brackets, so depth is the limit that is hit
    // first.
    const std::string deep = std::string(100000, '[') + "oops";
    EXPECT_EQ(ReadJson(deep, {deep.size(), 64, 1000000}).fault, JsonFault::TooDeep);
}

TEST(BoundedJson, AFileIsReadOnlyUpToItsLimit) {
    test::TempDir dir;
    test::WriteText(dir / "small.json", R"({"a": [1, 2]})");
    test::WriteText(dir / "large.json", "[" + std::string(100000, ' ') + "]");
    // The file has 13 bytes, so 13 is the smallest byte limit that accepts it.
    const JsonRead small = ReadJsonFile(dir / "small.json", {13, 8, 8});
    ASSERT_TRUE(small) << small.detail;
    EXPECT_EQ(small.value["a"][1], 2);
    EXPECT_EQ(ReadJsonFile(dir / "small.json", {12, 8, 8}).fault, JsonFault::TooLarge);
    const JsonRead large = ReadJsonFile(dir / "large.json", {1000, 8, 8});
    EXPECT_EQ(large.fault, JsonFault::TooLarge);
    EXPECT_EQ(large.detail, "is larger than 1000 bytes");
    EXPECT_EQ(ReadJsonFile(dir / "missing.json").fault, JsonFault::Unreadable);
    EXPECT_EQ(ReadJsonFile(dir.Path()).fault, JsonFault::Unreadable) << "a folder";
    EXPECT_TRUE(ReadOrderedJsonFile(dir / "small.json"));
}

}  // namespace
}  // namespace keel::engine
