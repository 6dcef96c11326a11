#include "shell/core/DateTimePattern.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace keel::UtilsExtend {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Tuesday 2024-03-05 07:04:09.0123456, eight hours east of UTC.
LocalDateTime Morning() { return {local_days{2024y / March / 5d} + 7h + 4min + 9s + Ticks{123456}, 8h}; }
// Sunday 2005-11-20 13:30:00 exactly, five and a half hours west of UTC.
LocalDateTime Afternoon() { return {local_days{2005y / November / 20d} + 13h + 30min, -(5h + 30min)}; }

struct DateCase {
    LocalDateTime (*value)();
    const char* pattern;
    const char* text;
};

TEST(FormatDateTime, CustomPatternLetters) {
    const DateCase cases[] = {
        {Morning, "yyyy-MM-dd HH:mm:ss", "2024-03-05 07:04:09"},
        {Morning, "yy/M/d H:m:s", "24/3/5 7:4:9"},
        {Afternoon, "y yy yyy yyyyy", "5 05 2005 02005"},
        {Morning, "hh h", "07 7"},
        {Afternoon, "hh:mm h tt t", "01:30 1 PM P"},
        {Morning, "tt", "AM"},
        {Morning, "HHH hhh mmm sss", "07 07 04 09"},  // two digits at most
        {Morning, "fff f ffffff fffffff", "012 0 012345 0123456"},
        {Morning, "s.FFFFFFF s.FF", "9.0123456 9.01"},
        {Afternoon, "ss.FFF", "00"},  // an empty trimmed fraction takes its point along
        {Morning, "ddd dddd MMM MMMM", "Tue Tuesday Mar March"},
        {Afternoon, "dddd d MMMM", "Sunday 20 November"},
        {Morning, "z zz zzz K", "+8 +08 +08:00 +08:00"},
        {Afternoon, "zzz", "-05:30"},
        {Morning, "gg yyyy", "A.D. 2024"},
        {Morning, "'yyyy' \"MM\" \\d\\\\", "yyyy MM d\\"},
        {Morning, "'it''s'", "its"},
        {Morning, "%d", "5"},
        {Morning, "%h%m", "74"},
        {Morning, "年yyyy月", "年2024月"},
        {Morning, "yyyy年M月d日", "2024年3月5日"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.value(), c.pattern), c.text) << c.pattern;
}

TEST(FormatDateTime, OneCharacterPatternsAreTheStandardForms) {
    const DateCase cases[] = {
        {Morning, "d", "03/05/2024"},
        {Morning, "D", "Tuesday, 05 March 2024"},
        {Morning, "g", "03/05/2024 07:04"},
        {Morning, "G", "03/05/2024 07:04:09"},
        {Morning, "", "03/05/2024 07:04:09"},
        {Morning, "s", "2024-03-05T07:04:09"},
        {Morning, "o", "2024-03-05T07:04:09.0123456+08:00"},
        {Morning, "t", "07:04"},
        {Morning, "T", "07:04:09"},
        {Morning, "M", "March 05"},
        {Morning, "y", "2024 March"},
        {Morning, "u", "2024-03-05 07:04:09Z"},
        {Morning, "U", "Monday, 04 March 2024 23:04:09"},  // in UTC
        {Afternoon, "U", "Sunday, 20 November 2005 19:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.value(), c.pattern), c.text) << c.pattern;
}

TEST(FormatDateTime, MalformedPatternsAreRejected) {
    for (const char* bad : {"x", "h", "'open", "yyyy\\", "%", "%%d", "ffffffff"})
        EXPECT_THROW(FormatDateTime(Morning(), bad), std::invalid_argument) << bad;
}

struct SpanCase {
    Ticks span;
    const char* pattern;
    const char* text;
};

constexpr Ticks kSpan = days{3} + 4h + 5min + 6s + Ticks{7000000};

TEST(FormatTimeSpan, CustomPatternLetters) {
    const SpanCase cases[] = {
        {kSpan, "d\\.hh\\:mm\\:ss", "3.04:05:06"},
        {kSpan, "dd'd 'h'h 'm'm 's's'", "03d 4h 5m 6s"},
        {kSpan, "dddddddd", "00000003"},
        {kSpan, "ss\\.fff' 'ss\\.FFFFFFF", "06.700 06.7"},
        {-kSpan, "d\\.hh", "3.04"},  // no sign in custom patterns
        {-kSpan, "'-'d", "-3"},
        {kSpan, "%d", "3"},
        {Ticks{0}, "hh\\:mm\\:ss", "00:00:00"},
        {days{19791} + 16h, "d\\.h", "19791.16"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTimeSpan(c.span, c.pattern), c.text) << c.pattern;
}

TEST(FormatTimeSpan, StandardForms) {
    const SpanCase cases[] = {
        {kSpan, "c", "3.04:05:06.7000000"}, {kSpan, "", "3.04:05:06.7000000"}, {-(1h + 2min), "c", "-01:02:00"},
        {kSpan, "g", "3:4:05:06.7"},        {1h + 2min, "g", "1:02:00"},       {1h + 2min, "G", "0:01:02:00.0000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTimeSpan(c.span, c.pattern), c.text) << c.pattern;
}

TEST(FormatTimeSpan, UnquotedLiteralsAndOverlongLettersAreRejected) {
    for (const char* bad :
         {"d.hh", "hh:mm", "ss fff", "hhh", "mmm", "sss", "ddddddddd", "ffffffff", "'open", "\\", "x", "d"})
        EXPECT_THROW(FormatTimeSpan(kSpan, bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace keel::UtilsExtend
