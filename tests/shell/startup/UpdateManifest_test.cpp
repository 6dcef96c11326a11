/*
 * Checks the text form of an update manifest in both directions: ToJson against exact strings,
 * FromJson against hand-written text, and the two joined in round trips. Reading is lenient about
 * member order and about unknown or absent members, but wrong types and out-of-range numbers are
 * refused, as an UpdateManifestError from FromJson and an empty result from TryFromJson. The last
 * test leaves JSON aside and compares the hashes that items give.
 */
#include "shell/startup/UpdateManifest.h"

#include <gtest/gtest.h>

namespace keel {
namespace {

constexpr const char* kHashA = "0123456789abcdef0123456789abcdef";
constexpr const char* kHashB = "fedcba9876543210fedcba9876543210";

// Item keys in iteration order, so a test can check the order of entries. Items must be set, as it
// is dereferenced unchecked.
std::vector<std::string> Keys(const UpdateManifest& m) {
    std::vector<std::string> keys;
    for (const auto& [key, item] : *m.Items) keys.push_back(key);
    return keys;
}

TEST(UpdateManifest, WritesTheCompactFormInFixedOrder) {
    UpdateManifest m;
    m.Version = 7;
    // Items starts unset and has to be created before it is indexed. "ui_p" goes in before
    // "prefab_p", so the expected text also shows that entries keep insertion order instead of
    // being sorted.
    m.Items.emplace();
    (*m.Items)["ui_p"] = {"ui_p", kHashA, 4294967295u, 1234};
    (*m.Items)["prefab_p"] = {"prefab_p", std::nullopt, 0, -1};
    EXPECT_EQ(m.ToJson(), std::string(R"({"Version":7,"Items":{"ui_p":{"Name":"ui_p","Hash":")") + kHashA +
                              R"(","CRC":4294967295,"Size":1234},"prefab_p":{"Name":"prefab_p","Hash":null,"CRC":0,)"
                              R"("Size":-1}}})");
    // Unset Items are written as null, which stays distinct from the {} of an empty set.
    EXPECT_EQ(UpdateManifest{}.ToJson(), R"({"Version":0,"Items":null})");
    UpdateManifest odd;
    odd.Items.emplace();
    (*odd.Items)["a\"b\\\n\x01"] = {"\xe4\xb8\xad", std::nullopt, 0, 0};
    EXPECT_EQ(odd.ToJson(),
              "{\"Version\":0,\"Items\":{\"a\\\"b\\\\\\n\\u0001\":{\"Name\":\"\xe4\xb8\xad\","
              "\"Hash\":null,\"CRC\":0,\"Size\":0}}}");
    EXPECT_EQ(UpdateManifest::FromJson(odd.ToJson()), odd);
}

TEST(UpdateManifest, ReadsAnyOrderSkipsUnknownMembersAndKeepsEntryOrder) {
    // The "Version": 99 sits inside a skipped value, so it must not be taken for the manifest's
    // own, which follows the items as -3.
    const std::string text = std::string(R"(
        { "Extra": {"nested": [1, {"Version": 99}, [[]]]},
          "Items": {
            "z_p": {"Size": 10, "Unknown": [true, null], "CRC": 5, "Hash": ")") +
                             kHashA + R"(", "Name": "z_p"},
            "a_p": {"Name": "a_p"},
            "m_p": {"Hash": ")" +
                             kHashB + R"(", "Name": "m_p", "CRC": 0, "Size": 9223372036854775807}
          },
          "Version": -3, "Tail": "x" }  )";
    const UpdateManifest m = UpdateManifest::FromJson(text);
    EXPECT_EQ(m.Version, -3);
    // This is the order of the text; sorted keys would give a_p, m_p, z_p.
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"z_p", "a_p", "m_p"}));
    EXPECT_EQ(m.Items->at("z_p"), (UpdateItem{"z_p", kHashA, 5, 10}));
    EXPECT_EQ(m.Items->at("a_p"), (UpdateItem{"a_p", std::nullopt, 0, 0}));  // absent members stay default
    EXPECT_EQ(m.Items->at("m_p").Size, INT64_MAX);
    // Writing it back and reading that gives the same manifest, same order.
    const UpdateManifest again = UpdateManifest::FromJson(m.ToJson());
    EXPECT_EQ(again, m);
    EXPECT_EQ(Keys(again), Keys(m));
}

TEST(UpdateManifest, MissingOrNullMembersKeepDefaults) {
    struct Case {
        const char* text;
        int32_t version;
        // Separates unset Items (absent or null) from a set but empty one.
        bool hasItems;
        size_t count;
    };
    const Case cases[] = {
        {"{}", 0, false, 0},
        {R"({"Version": 4})", 4, false, 0},
        {R"({"Items": null, "Version": 2})", 2, false, 0},
        {R"({"Items": {}})", 0, true, 0},
        {R"({"Items": {"a_p": {"Name": null, "Hash": null}}})", 0, true, 1},
        {R"({"Items": {"a_p": {"CRC": 1}, "a_p": {"CRC": 2}}})", 0, true, 1},  // the later entry wins
    };
    for (const auto& c : cases) {
        const UpdateManifest m = UpdateManifest::FromJson(c.text);
        EXPECT_EQ(m.Version, c.version) << c.text;
        ASSERT_EQ(m.Items.has_value(), c.hasItems) << c.text;
        if (c.hasItems) {
            EXPECT_EQ(m.Items->size(), c.count) << c.text;
        }
    }
    // A count of one would also hold if the first entry were kept; the CRC of 2 shows that the
    // second replaced it.
    EXPECT_EQ(UpdateManifest::FromJson(R"({"Items": {"a_p": {"CRC": 1}, "a_p": {"CRC": 2}}})").Items->at("a_p").CRC,
              2u);
}

TEST(UpdateManifest, WrongTypesAndBrokenTextAreUnreadable) {
    // The numbers lie just outside their ranges: 2147483648 is one past int32, 4294967296 one past
    // uint32 and 9223372036854775808 one past int64. 1e3 is refused although its value is whole.
    // Null is refused for Version and for an item, unlike for Items, Name and Hash.
    for (const char* text : {
             "",
             "[]",
             "3",
             "\"x\"",
             "null",
             "{",
             R"({"Version": 1} x)",
             R"({"Version": "1"})",
             R"({"Version": 1.5})",
             R"({"Version": 2147483648})",
             R"({"Version": null})",
             R"({"Items": []})",
             R"({"Items": 3})",
             R"({"Items": {"a": null}})",
             R"({"Items": {"a": 1}})",
             R"({"Items": {"a": {"Name": 3}}})",
             R"({"Items": {"a": {"Hash": {}}}})",
             R"({"Items": {"a": {"CRC": -1}}})",
             R"({"Items": {"a": {"CRC": 4294967296}}})",
             R"({"Items": {"a": {"Size": 1e3}}})",
             R"({"Items": {"a": {"Size": -1}}})",
             R"({"Items": {"a": {"Size": 9223372036854775808}}})",
             R"({"Items": {"a": {"CRC": true}}})",
         }) {
        EXPECT_THROW(UpdateManifest::FromJson(text), UpdateManifestError) << text;
        EXPECT_FALSE(UpdateManifest::TryFromJson(text)) << text;
    }
}

TEST(UpdateManifest, HashesCompareAsValuesNotText) {
    // The same 32 digits in both cases of letters; the hash prints in lower case whichever was
    // given.
    const UpdateItem lower{"a_p", kHashA, 0, 0};
    const UpdateItem upper{"a_p", "0123456789ABCDEF0123456789ABCDEF", 0, 0};
    EXPECT_EQ(lower.GetHash(), upper.GetHash());
    EXPECT_EQ(lower.GetHash().ToString(), kHashA);
    EXPECT_NE(lower.GetHash(), (UpdateItem{"a_p", kHashB, 0, 0}).GetHash());
    // An absent hash and a malformed one both give an invalid value instead of throwing.
    EXPECT_FALSE((UpdateItem{}).GetHash().IsValid());
    EXPECT_FALSE((UpdateItem{"a_p", "xyz", 0, 0}).GetHash().IsValid());
}

}  // namespace
}  // namespace keel
