#include <gtest/gtest.h>

#include <string>

#include "shell/startup/UpdateManifest.h"

namespace keel {
namespace {

// `count` distinct empty items.
std::string ManyItems(size_t count) {
    std::string text = R"({"Version":1,"Items":{)";
    for (size_t i = 0; i < count; ++i) text += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":{}";
    return text + "}}";
}

// A skipped member holding `levels` nested arrays.
std::string SkippedNesting(int levels) {
    return R"({"Version":1,"Extra":)" + std::string(static_cast<size_t>(levels), '[') +
           std::string(static_cast<size_t>(levels), ']') + R"(,"Items":{}})";
}

// What one manifest may hold is checked while it is read, from any source: the text's size, the
// number of distinct items (a repeated key replaces its item and adds none), and the nesting of
// a skipped value. At each limit the manifest reads; one past it is refused with a clear error.
TEST(UpdateManifest, LimitsRefuseTheManifestWhileItIsRead) {
    const std::string padded = ManyItems(1) + std::string((size_t{16} << 20) - ManyItems(1).size(), ' ');
    const std::string repeated = ManyItems(50000).insert(ManyItems(50000).size() - 2, R"(,"7":{"Size":3})");
    const struct {
        const char* what;
        std::string text;
        const char* error;  // nullptr: read
    } cases[] = {
        {"16 MiB of text", padded, nullptr},
        {"a byte more", padded + " ", "unreadable update manifest: it is larger than 16777216 bytes"},
        {"50000 items", ManyItems(50000), nullptr},
        {"50000 items, one repeated", repeated, nullptr},
        {"50001 items", ManyItems(50001), "unreadable update manifest: the manifest has more than 50000 items"},
        {"a skipped value 64 levels deep", SkippedNesting(64), nullptr},
        {"a skipped value 65 levels deep", SkippedNesting(65),
         "unreadable update manifest: a manifest member is nested more than 64 levels deep"},
        {"a skipped value a million levels deep", SkippedNesting(1000000),
         "unreadable update manifest: a manifest member is nested more than 64 levels deep"},
    };
    for (const auto& c : cases) {
        try {
            const UpdateManifest manifest = UpdateManifest::FromJson(c.text);
            EXPECT_EQ(c.error, nullptr) << c.what << " read";
            if (c.text == repeated) {
                EXPECT_EQ(manifest.Items->at("7").Size, 3);
            }
        } catch (const UpdateManifestError& e) {
            ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), c.error) << c.what;
        }
        EXPECT_EQ(UpdateManifest::TryFromJson(c.text).has_value(), c.error == nullptr) << c.what;
    }
}

}  // namespace
}  // namespace keel
