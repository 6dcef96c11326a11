/*
 * Checks the two header readers behind resumed downloads: where a partial answer starts, and which
 * value identifies the version that a partial belongs to.
 */
#include "engine/web/detail/ResumeHeaders.h"

#include <gtest/gtest.h>

namespace keel::engine::detail {
namespace {

TEST(ResumeHeaders, TheStartOfAContentRangeIsReadOnlyFromAByteRange) {
    // Only the start is judged, so 18446744073709551615-1 passes although it ends before it
    // starts. A start that does not fit 64 bits gives nothing, not a wrapped number.
    const struct {
        const char* header;
        std::optional<uint64_t> start;
    } cases[] = {
        {"bytes 100-199/200", 100},
        {"BYTES 0-9/*", 0},
        {"bytes 18446744073709551615-1/2", UINT64_MAX},
        {"bytes */200", std::nullopt},
        {"bytes 100", std::nullopt},
        {"bytes -5-9/10", std::nullopt},
        {"items 1-2/3", std::nullopt},
        {"bytes 99999999999999999999-1/2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentRangeStart(c.header), c.start) << c.header;
}

TEST(ResumeHeaders, TheValidatorIsAStrongETagElseLastModifiedElseNone) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::string date = "Wed, 30 Dec 2026 21:00:00 GMT";
    EXPECT_EQ(ResumeValidator(Headers{{"Last-Modified", date}, {"etag", "\"a1\""}}), "\"a1\"");
    // A weak tag does not promise identical bytes, so the date is taken instead.
    EXPECT_EQ(ResumeValidator(Headers{{"ETag", "W/\"a1\""}, {"last-modified", date}}), date);
    EXPECT_EQ(ResumeValidator(Headers{{"Content-Length", "5"}}), "");
}

}  // namespace
}  // namespace keel::engine::detail
