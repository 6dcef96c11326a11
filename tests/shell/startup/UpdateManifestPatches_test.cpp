// The patch list of a manifest entry: written only when there is one, read back exactly, and a
// manifest without it (what an earlier tool writes) reads as before. A reader that knows no
// "Patches" member skips it like any unknown member holding an array of objects.
#include <gtest/gtest.h>

#include "shell/startup/UpdateManifest.h"

namespace keel {
namespace {

const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";

UpdateManifest WithPatches() {
    UpdateManifest m;
    m.Version = 3;
    m.Items.emplace();
    m.Items->insert_or_assign("big_p", UpdateItem{"big_p",
                                                  kHashB,
                                                  7,
                                                  4000000,
                                                  std::nullopt,
                                                  {{kHashA, "big_p." + kHashA + "-" + kHashB + ".patch", 512, kHashA},
                                                   {kHashB, "second.patch", 9, kHashB}}});
    m.Items->insert_or_assign("ui_p", UpdateItem{"ui_p", kHashA, 1, 10});
    return m;
}

TEST(UpdateManifestPatches, AreWrittenOnlyWhenListedAndReadBackExactly) {
    const UpdateManifest m = WithPatches();
    const std::string text = m.ToJson();
    EXPECT_NE(text.find(R"("Size":4000000,"Patches":[{"Base":")" + kHashA + R"(","Name":")"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("ui_p":{"Name":"ui_p","Hash":")" + kHashA + R"(","CRC":1,"Size":10})"), std::string::npos)
        << text;
    EXPECT_EQ(UpdateManifest::FromJson(text), m);
    // A reader without the member sees it as an unknown one: the same manifest without patches.
    std::string unknown = text;
    unknown.replace(unknown.find("\"Patches\""), 9, "\"Patchez\"");
    UpdateManifest without = m;
    for (const auto& [key, item] : *m.Items) {
        UpdateItem copy = item;
        copy.Patches.clear();
        without.Items->insert_or_assign(key, copy);
    }
    EXPECT_EQ(UpdateManifest::FromJson(unknown), without);
}

TEST(UpdateManifestPatches, AManifestOfAnEarlierToolReadsWithoutPatches) {
    // The text today's tool writes for one bundle.
    const auto m = UpdateManifest::FromJson(R"({"Version":2,"Items":{"big_p":{"Name":"big_p","Hash":")" + kHashA +
                                            R"(","CRC":5,"Size":100}}})");
    EXPECT_TRUE(m.Items->at("big_p").Patches.empty());
    EXPECT_EQ(m.Items->at("big_p").Size, 100);
    EXPECT_TRUE(UpdateManifest::FromJson(R"({"Items":{"a":{"Patches":null}}})").Items->at("a").Patches.empty());
}

TEST(UpdateManifestPatches, UnknownMembersOfAPatchAreSkippedAndWrongShapesRefused) {
    const auto m = UpdateManifest::FromJson(
        R"({"Items":{"a":{"Patches":[{"Later":{"x":[1,{"y":2}]},"Base":"b","Name":"n","Size":3,"Hash":"h"}],"Size":4}}})");
    ASSERT_EQ(m.Items->at("a").Patches.size(), 1u);
    EXPECT_EQ(m.Items->at("a").Patches[0], (UpdatePatch{"b", "n", 3, "h"}));
    EXPECT_EQ(m.Items->at("a").Size, 4);  // the entry goes on after the list
    for (const char* text : {
             R"({"Items":{"a":{"Patches":{}}}})",
             R"({"Items":{"a":{"Patches":"x"}}})",
             R"({"Items":{"a":{"Patches":[1]}}})",
             R"({"Items":{"a":{"Patches":[[]]}}})",
             R"({"Items":{"a":{"Patches":[{"Size":-1}]}}})",
             R"({"Items":{"a":{"Patches":[{"Base":null}]}}})",
             R"({"Items":{"a":{"Patches":[{"Name":5}]}}})",
         })
        EXPECT_FALSE(UpdateManifest::TryFromJson(text)) << text;
    std::string many = R"({"Items":{"a":{"Patches":[)";
    for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + R"({"Name":"p"})";
    EXPECT_FALSE(UpdateManifest::TryFromJson(many + "]}}}"));
}

}  // namespace
}  // namespace keel
