/*
 * Pins down the exact output of the helpers that format numbers, durations, dates, colours and
 * split text, largely through tables of inputs and expected strings. The cases gather at the
 * edges: unit thresholds, rounding halves, the ends of the integer types, the first and last
 * representable dates, and malformed UTF-8. Results that depend on time rest on process-wide
 * state, namely the TZ variable and the engine's clock, so the fixture sets the zone before a test
 * and returns the clock to system time after it. Tests that need a fixed moment call SetNow before
 * the function they check.
 */
#include "shell/core/Format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"

namespace keel::UtilsExtend {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Every case runs eight hours east of UTC (no daylight saving, the same offset in 1970 and now).
class FormatTest : public testing::Test {
protected:
    void SetUp() override {
        // POSIX zone strings give what must be added to local time to reach UTC, so "CST-8" lies
        // eight hours east. tzset makes the C library take up the changed variable.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    // The clock is shared by the whole process; without this, a time fixed by one test would still
    // hold in the next.
    void TearDown() override { engine::Clock::UseSystem(); }

    // The Unix time of a wall-clock time in the test zone.
    static int64_t Local(year_month_day date, seconds timeOfDay) {
        // Treats the wall-clock time as if it were UTC and then takes off the zone's eight hours:
        // 08:00 on 1 January 1970 gives 0.
        return (sys_days{date} + timeOfDay - 8h).time_since_epoch().count();
    }
    // The extra part moves the clock off the whole second, which the rounding tests need.
    static void SetNow(int64_t unix, milliseconds extra = 0ms) {
        engine::Clock::Set(engine::Clock::time_point{seconds{unix} + extra});
    }
};

struct IntCase {
    int64_t value;
    const char* text;
};

TEST_F(FormatTest, NumShowAbbreviatesWithLatinUnitsAndCutsToOneDecimal) {
    // A unit starts just above its threshold: 1000 stays as it is and 1001 becomes 1.0K, so
    // 1000000 is still 1000K. Exact multiples show no decimal. Others are cut, not rounded, which
    // makes 1999 read 1.9K. B is the largest unit, so its count may grow long. The int64_t minimum
    // is included because it has no positive counterpart to negate to.
    const IntCase cases[] = {{0, "0"},
                             {999, "999"},
                             {1000, "1000"},
                             {1001, "1.0K"},
                             {1500, "1.5K"},
                             {1999, "1.9K"},
                             {1000000, "1000K"},
                             {1000001, "1.0M"},
                             {1000000001, "1.0B"},
                             {2500000000, "2.5B"},
                             {5000000000000, "5000B"},
                             {-1500, "-1.5K"},
                             {-1001, "-1.0K"},
                             {1000000000000000, "1000000B"},
                             {1234567890123456789, "1234567890.1B"},
                             {std::numeric_limits<int64_t>::min(), "-9223372036.8B"}};
    for (const auto& c : cases) EXPECT_EQ(NumShow(c.value), c.text) << c.value;
    EXPECT_EQ(NumShow(int32_t{-1999}), "-1.9K");
}

TEST_F(FormatTest, NumShowChineseUsesWanYiBaiyiZhao) {
    // Here a unit starts at its threshold, unlike in NumShow: 10000 is already 1万. The steps are
    // 10^4, 10^8, 10^10 and 10^12. Decimals are cut as well, so 99999999, which is 9999.9999万,
    // reads 9999.9万 and does not move up to the next unit.
    const IntCase cases[] = {{9999, "9999"},         {10000, "1万"},
                             {12345, "1.2万"},       {99999999, "9999.9万"},
                             {100000000, "1亿"},     {250000000, "2.5亿"},
                             {10000000000, "1百亿"}, {1000000000000, "1兆"},
                             {-12345, "-1.2万"},     {1234567890123456789, "1234567.8兆"}};
    for (const auto& c : cases) EXPECT_EQ(NumShowChinese(c.value), c.text) << c.value;
    EXPECT_EQ(NumShowChinese(int32_t{10000}), "1万");
}

TEST_F(FormatTest, NumStringDotLeftCutsBehindTheLastPoint) {
    struct Case {
        const char* num;
        int left;
        const char* cut;
    };
    // The cut works on the text and does not round: "1.56789" with 2 gives "1.56". The point
    // itself stays even with no digits after it, a negative count acts like 0, and text without a
    // point or with too few digits is returned unchanged.
    const Case cases[] = {{"1.5", 0, "1."},        {"1.56789", 2, "1.56"}, {"12", 3, "12"},
                          {"1.2.345", 1, "1.2.3"}, {"1.5", -1, "1."},      {"1.5", 5, "1.5"}};
    for (const auto& c : cases) EXPECT_EQ(NumStringDotLeft(c.num, c.left), c.cut) << c.num << " " << c.left;
}

TEST_F(FormatTest, DotLeftRoundsHalfAwayFromZeroToFixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 2.675 is stored slightly below its decimal value, yet gives 2.68, because rounding to
    // fifteen significant digits first restores the tie. A true zero prints as "0" whatever the
    // decimals, while 0.0001 rounded to two places prints "0.00". A negative value that rounds to
    // zero loses its sign, and negative decimals count as 0.
    const Case cases[] = {{0.0, 2, "0"},
                          {-0.0, 3, "0"},
                          {3.14159, 2, "3.14"},
                          {2.5, 0, "3"},
                          {-2.5, 0, "-3"},
                          {1.5, -3, "2"},
                          {2.675, 2, "2.68"},
                          {0.005, 2, "0.01"},
                          {9.999, 2, "10.00"},
                          {0.0001, 2, "0.00"},
                          {-0.0001, 2, "0.00"},
                          {1234.5, 1, "1234.5"},
                          {-12.25, 3, "-12.250"},
                          {1e20, 1, "100000000000000000000.0"},
                          {999.9996, 3, "1000.000"},
                          {0.5, 0, "1"},
                          {0.4, 0, "0"},
                          {1e-300, 2, "0.00"},
                          // Digits beyond the fifteenth are rounded away first, as the platform does.
                          {0.30000000000000004, 16, "0.3000000000000000"},
                          {1.0000000000000002, 16, "1.0000000000000000"},
                          {123456789012345678.0, 0, "123456789012346000"}};
    for (const auto& c : cases) EXPECT_EQ(DotLeft(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST_F(FormatTest, NumSplitGroupsThousands) {
    const IntCase cases[] = {{0, "0"},
                             {999, "999"},
                             {1000, "1,000"},
                             {1234567, "1,234,567"},
                             {-1234, "-1,234"},
                             {1234567890123, "1,234,567,890,123"},
                             {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases) EXPECT_EQ(NumSplit(c.value), c.text) << c.value;
    // The narrow type has its own minimum, whose magnitude does not fit in int32_t either.
    EXPECT_EQ(NumSplit(std::numeric_limits<int32_t>::min()), "-2,147,483,648");

    EXPECT_EQ(NumSplit(""), "");
    EXPECT_EQ(NumSplit("0"), "0");
    // The text form trims blanks and drops a plus sign before grouping. Empty text gives empty
    // text, but a lone blank is refused in the next test.
    EXPECT_EQ(NumSplit(" 1234 "), "1,234");
    EXPECT_EQ(NumSplit("+12"), "12");
    EXPECT_EQ(NumSplit("-2147483648"), "-2,147,483,648");
}

TEST_F(FormatTest, NumSplitRejectsTextThatIsNotADecimalInt32) {
    // Digits have to be ASCII, so the full-width "１２" is refused like a letter. Inner blanks and
    // hexadecimal prefixes are refused too.
    for (const char* bad : {"x", "12a", " ", "-", "1 2", "0x10", "１２"})
        EXPECT_THROW(NumSplit(bad), std::invalid_argument) << bad;
    // Well-formed digits outside the int32_t range raise a different exception from malformed
    // text, so callers can tell the two apart.
    for (const char* big : {"2147483648", "-2147483649", "99999999999999999999999"})
        EXPECT_THROW(NumSplit(big), std::overflow_error) << big;
    // A null pointer is refused, in contrast to the empty string, which is accepted.
    EXPECT_THROW(NumSplit(static_cast<const char*>(nullptr)), std::invalid_argument);
}

TEST_F(FormatTest, NumNagtivePutsThePrefixBeforeTheSignedNumber) {
    // The second argument is the prefix for zero and above, the third the one for negatives. The
    // number keeps its own minus sign, so an empty third argument already gives "-5" and "负" gives
    // "负-5".
    EXPECT_EQ(NumNagtive(int64_t{5}, "+", ""), "+5");
    EXPECT_EQ(NumNagtive(int64_t{-5}, "+", ""), "-5");
    EXPECT_EQ(NumNagtive(0, "+", "-"), "+0");
    EXPECT_EQ(NumNagtive(-5, "+", "负"), "负-5");
}

TEST_F(FormatTest, DayStrTakesTheLargestFittingUnitOff) {
    struct Case {
        int64_t gap;
        const char* text;
        int64_t left;
    };
    // A month counts as 30 days and a year as 12 such months, 31104000 seconds. One second less is
    // therefore 11个月, with 31103999 - 11 * 2592000 = 2591999 left over. Division truncates toward
    // zero, so the remainder of a negative gap is negative or zero.
    const Case cases[] = {{59, "59秒", 0},
                          {-45, "-45秒", 0},
                          {60, "1分钟", 0},
                          {-60, "-1分钟", 0},
                          {125, "2分钟", 5},
                          {3599, "59分钟", 59},
                          {86399, "23小时", 3599},
                          {2591999, "29天", 86399},
                          {31103999, "11个月", 2591999},
                          {31104000, "1年", 0},
                          {-31104001, "-1年", -1},
                          // Units are chosen on the low 32 bits; seconds show the whole value.
                          {(int64_t{1} << 32) + 5, "4294967301秒", 0}};
    for (const auto& c : cases) {
        // dayStr replaces its argument with what remains after the unit is taken off, so it is
        // given a copy and the table entry stays intact.
        int64_t gap = c.gap;
        EXPECT_EQ(dayStr(gap), c.text) << c.gap;
        EXPECT_EQ(gap, c.left) << c.gap;
    }
}

TEST_F(FormatTest, GetDayShowsAtMostTwoUnits) {
    // The second unit comes from the remainder of the first: 3700000 - 2592000 leaves 1108000
    // seconds, or 12 full days, and the rest is dropped. A zero remainder adds no second unit.
    // Both parts of a negative duration carry the sign.
    const IntCase cases[] = {{0, "0秒"},           {45, "45秒"},        {125, "2分钟5秒"},      {3600, "1小时"},
                             {3661, "1小时1分钟"}, {90061, "1天1小时"}, {3700000, "1个月12天"}, {-125, "-2分钟-5秒"}};
    for (const auto& c : cases) EXPECT_EQ(GetDay(static_cast<int32_t>(c.value)), c.text) << c.value;
    // With true, the text stops after the largest unit.
    EXPECT_EQ(GetDay(int64_t{3661}, true), "1小时");
    EXPECT_EQ(GetDay(int64_t{3661}, false), "1小时1分钟");
}

TEST_F(FormatTest, DateTimeStringsUseTheLocalZoneAndTheTwelveHourClock) {
    EXPECT_EQ(TimeStampeToDateTimeString(0), "1970-01-01 08:00:00");
    const year_month_day day = 2024y / March / 10d;
    // The default layout has no AM or PM mark, so 20:30 reads 08:30:00 and midnight reads
    // 12:00:00. The custom pattern below shows the 24-hour form with HH.
    EXPECT_EQ(TimeStampeToDateTimeString(Local(day, 20h + 30min)), "2024-03-10 08:30:00");
    EXPECT_EQ(TimeStampeToDateTimeString(Local(day, 13h + 5min + 9s)), "2024-03-10 01:05:09");
    EXPECT_EQ(TimeStampeToDateTimeString(Local(day, 0s)), "2024-03-10 12:00:00");
    EXPECT_EQ(ConvertStringToDateTime(Local(day, 13h + 5min + 9s), "yyyy/M/d HH:mm:ss tt"), "2024/3/10 13:05:09 PM");
    EXPECT_EQ(ConvertStringToDateTime(-1, "yyyy-MM-dd HH:mm:ss"), "1970-01-01 07:59:59");
}

TEST_F(FormatTest, DatesOutsideYearsOneToNineThousandNineHundredNinetyNineAreRejected) {
    // The limits apply to local time. One second later is still 15:59:59 plus one on the same day
    // in UTC, and yet it is refused.
    const int64_t lastSecond = Local(9999y / December / 31d, 23h + 59min + 59s);
    EXPECT_EQ(ConvertStringToDateTime(lastSecond, "yyyy-MM-dd HH:mm:ss"), "9999-12-31 23:59:59");
    EXPECT_THROW(ConvertStringToDateTime(lastSecond + 1, "yyyy"), std::out_of_range);
    const int64_t firstSecond = Local(1y / January / 1d, 0s);
    EXPECT_EQ(ConvertStringToDateTime(firstSecond, "yyyy-MM-dd"), "0001-01-01");
    EXPECT_THROW(ConvertStringToDateTime(firstSecond - 1, "yyyy"), std::out_of_range);
    EXPECT_THROW(ConvertStringToDateTime(std::numeric_limits<int64_t>::max(), "yyyy"), std::out_of_range);
}

TEST_F(FormatTest, ClocksCountFromTheEpochRoundingHalvesToEven) {
    // The epoch as a wall-clock reading in the test zone, hence 08:00 and not midnight.
    EXPECT_EQ(dtStart(), local_seconds{8h});
    struct Case {
        milliseconds at;
        int64_t seconds;
    };
    const int64_t base = 1'700'000'000;  // even
    // The base is even, so a half second goes back to it, while 1500 ms lies between base + 1 and
    // base + 2 and goes up to the even one.
    const Case cases[] = {{0ms, base}, {499ms, base}, {500ms, base}, {501ms, base + 1}, {1500ms, base + 2}};
    for (const auto& c : cases) {
        SetNow(base, c.at);
        EXPECT_EQ(CurTimeOfSeconds(), c.seconds) << c.at.count();
        EXPECT_EQ(CurTimeOfMills(), base * 1000 + c.at.count());
    }
    // Milliseconds follow the same rule: 2.5 ms gives 2 and 3.5 ms gives 4.
    engine::Clock::Set(engine::Clock::time_point{seconds{base} + 2500us});
    EXPECT_EQ(CurTimeOfMills(), base * 1000 + 2);
    engine::Clock::Set(engine::Clock::time_point{seconds{base} + 3500us});
    EXPECT_EQ(CurTimeOfMills(), base * 1000 + 4);
}

TEST_F(FormatTest, TodayAndDayGapCountFromTheStartOfTheReferenceDay) {
    const year_month_day day = 2024y / March / 10d;
    const int64_t dayStart = Local(day, 0s);
    SetNow(Local(day, 12h));
    struct Case {
        int64_t offset;
        bool today;
        int32_t gap;
    };
    // The gap is the offset in days rounded up: 1 second gives 1, exactly 86400 still gives 1,
    // 86401 gives 2, and minus half a day gives 0. Today leaves out both ends, so midnight itself,
    // at either end of the day, is not today.
    const Case cases[] = {{0, false, 0},     {1, true, 1},       {86399, true, 1},
                          {86400, false, 1}, {86401, false, 2},  {2 * 86400, false, 2},
                          {-1, false, 0},    {-43200, false, 0}, {-86400, false, -1}};
    for (const auto& c : cases) {
        // A reference of 0 stands for the current time, which SetNow has placed at noon on the
        // 10th.
        EXPECT_EQ(checkIsToday(dayStart + c.offset, 0), c.today) << c.offset;
        EXPECT_EQ(TimeGapDay(dayStart + c.offset, 0), c.gap) << c.offset;
        // A given reference instant on the same UTC date gives the same day.
        EXPECT_EQ(checkIsToday(dayStart + c.offset, Local(day, 9h)), c.today) << c.offset;
        EXPECT_EQ(TimeGapDay(dayStart + c.offset, Local(day, 23h)), c.gap) << c.offset;
    }
}

TEST_F(FormatTest, AGivenReferenceInstantUsesItsUtcCalendarDate) {
    // 03:00 local on the 10th is still the 9th in UTC, so the 9th is the reference day.
    const int64_t early = Local(2024y / March / 10d, 3h);
    EXPECT_TRUE(checkIsToday(Local(2024y / March / 9d, 12h), early));
    EXPECT_FALSE(checkIsToday(Local(2024y / March / 10d, 2h), early));
    // The reference day starts at 00:00 local on the 9th. 02:00 on the 10th is 26 hours later,
    // which rounds up to 2 days.
    EXPECT_EQ(TimeGapDay(Local(2024y / March / 10d, 2h), early), 2);
}

TEST_F(FormatTest, ReferenceInstantsOutsideTheRepresentableYearsAreRejected) {
    const int64_t lastSecond = Local(9999y / December / 31d, 23h + 59min + 59s);
    // The last representable second is still accepted as a reference; timestamp 0 lies in 1970 and
    // so is not on that day.
    EXPECT_FALSE(checkIsToday(0, lastSecond));
    EXPECT_THROW(checkIsToday(0, lastSecond + 1), std::out_of_range);
    EXPECT_THROW(TimeGapDay(0, std::numeric_limits<int64_t>::max()), std::out_of_range);
    EXPECT_THROW(TimeGapDay(0, std::numeric_limits<int64_t>::min()), std::out_of_range);
    EXPECT_THROW(ConvertTime(std::numeric_limits<int64_t>::min() + 1, "d"), std::out_of_range);
    // A timestamp itself may be anything.
    EXPECT_FALSE(checkIsToday(std::numeric_limits<int64_t>::min(), 0));
    // A gap too large for int32_t is held within its range instead of throwing. The upper result
    // stops 127 short of the int32_t maximum.
    EXPECT_EQ(TimeGapDay(std::numeric_limits<int64_t>::min(), 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TimeGapDay(std::numeric_limits<int64_t>::max(), 0), 2147483520);
}

TEST_F(FormatTest, ConvertTimeIsRelativeToNow) {
    const int64_t now = Local(2024y / March / 10d, 12h);
    SetNow(now);
    EXPECT_EQ(ConvertTime(now - 30, "d"), "30秒前");
    EXPECT_EQ(ConvertTime(now - 300, "d"), "5分钟前");
    EXPECT_EQ(ConvertTime(now - 5 * 3600 - 10, "d"), "5小时前");
    EXPECT_EQ(ConvertTime(now - 86399, "d"), "23小时前");
    // Between one and two days back the text is 昨天. It goes by elapsed seconds, not by the
    // calendar.
    EXPECT_EQ(ConvertTime(now - 86401, "d"), "昨天");
    EXPECT_EQ(ConvertTime(now - 2 * 86400 + 1, "d"), "昨天");

    // Otherwise: the span from the epoch to the start of the timestamp's day.
    const int64_t spanSeconds = Local(2024y / March / 7d, 0s);
    // Computes days and whole hours from the epoch to local midnight. Local midnight is 16:00 UTC
    // on the day before, so the hour part is 16, the value the two patterns below also show.
    const std::string expected = std::to_string(spanSeconds / 86400) + "." + std::to_string(spanSeconds % 86400 / 3600);
    EXPECT_EQ(ConvertTime(Local(2024y / March / 7d, 15h), "d\\.h"), expected);
    EXPECT_EQ(ConvertTime(now - 86400, "%h"), "16");  // exactly one day: neither threshold
    EXPECT_EQ(ConvertTime(now, "hh':'mm"), "16:00");  // not yet elapsed
    EXPECT_THROW(ConvertTime(now + 86400 * 5, "d:h"), std::invalid_argument);
}

TEST_F(FormatTest, GetTimestampJoinsTheLastThreeDigitsOfNowWithARandomNumber) {
    struct Case {
        int64_t now;
        const char* digits;
    };
    for (const Case c : {Case{1'700'000'123, "123"}, Case{1'700'000'007, "007"}}) {
        SetNow(c.now);
        engine::Random::InitState(99);
        // Draws the number that GetTimestamp is going to draw. Seeding again with the same value
        // rewinds the generator, so the call below meets the same state.
        const int r = engine::Random::Range(0, 9999);
        engine::Random::InitState(99);
        // The parts are joined as text and then read as a number, so the zeros of "007" separate
        // nothing and vanish in front: "007" and "42" would give 742.
        EXPECT_EQ(GetTimestamp(), std::stoi(c.digits + std::to_string(r)));
    }
    SetNow(1'700'000'999);
    // Range leaves out its upper end, so the largest draw is 9998, and "999" followed by "9998"
    // gives this bound.
    for (int i = 0; i < 200; ++i) EXPECT_LE(GetTimestamp(), 9999998);
}

TEST_F(FormatTest, AppRunTimeSecIsRealTimeUnaffectedByTheTimeScale) {
    engine::Player player;
    engine::Time::SetTimeScale(0.5F);
    // The steps add up to 0.75 s of real time. The scaled clock runs at half speed and reaches
    // 0.375 s.
    player.Step(0.25F);
    player.Step(0.5F);
    EXPECT_FLOAT_EQ(AppRunTimeSec(), 0.75F);
    EXPECT_FLOAT_EQ(engine::Time::ElapsedTime(), 0.375F);
}

TEST_F(FormatTest, RichTextTags) {
    EXPECT_EQ(ColorText("金币", "#FFCC00"), "<color=#FFCC00>金币</color>");
    EXPECT_EQ(ColorText("x", "red"), "<color=red>x</color>");
    EXPECT_EQ(FontSize("大", 32), "<size=32>大</size>");
}

TEST_F(FormatTest, ColorToHexRoundsHalvesToEvenWithoutClamping) {
    struct Case {
        engine::Color color;
        const char* hex;
    };
    // Channels are multiplied by 255 and written with at least two hexadecimal digits.
    // Out-of-range values therefore widen the text: 2 gives 510, which is 1FE, and -1 gives -255,
    // which in 32-bit two's complement is FFFFFF01.
    const Case cases[] = {{{1, 0.5F, 0, 1}, "FF8000FF"},                            // 127.5 -> 128
                          {{126.5F / 255, 2.5F / 255, 1.5F / 255, 0}, "7E020200"},  // 126.5 -> 126, 2.5 -> 2
                          {{0, 0, 0, 0}, "00000000"},
                          {{2, 0, 0, 1}, "1FE0000FF"},
                          {{-1, 0, 0, 1}, "FFFFFF010000FF"}};
    for (const auto& c : cases) EXPECT_EQ(ColorToHex(c.color), c.hex);
}

TEST_F(FormatTest, HexToColorReadsSixOrEightDigits) {
    EXPECT_EQ(HexToColor("FF8000"), engine::Color(1, 128.0F / 255, 0, 1));
    EXPECT_EQ(HexToColor("ff800080"), engine::Color(1, 128.0F / 255, 0, 128.0F / 255));
    // Digits after the eighth are ignored: the alpha is FF and the trailing AB has no effect. With
    // six digits, alpha is 1.
    EXPECT_EQ(HexToColor("00FF00FFAB"), engine::Color(0, 1, 0, 1));
    // Seven characters count as too short, because a seventh digit opens an alpha pair that is not
    // completed.
    for (const char* shortText : {"", "FFF", "FF80000", "#FF8000", "FF€00"})
        EXPECT_THROW(HexToColor(shortText), std::out_of_range) << shortText;
    // These have six or eight characters, so they pass the length check and fail on a character
    // that is not a hexadecimal digit.
    for (const char* bad : {"#FF80000", "GG8000", "0xFF8000", "F 8000", "FF€000"})
        EXPECT_THROW(HexToColor(bad), std::invalid_argument) << bad;
}

TEST_F(FormatTest, DigitsOfAnyScriptAreRemovedButOnlyAsciiDigitsAreRead) {
    EXPECT_EQ(replaceAllDigt("lv12a3"), "lva");
    EXPECT_EQ(replaceAllDigt("第٣关１２"), "第关");
    EXPECT_EQ(replaceAllDigt(""), "");

    const struct {
        const char* name;
        int32_t value;
    } cases[] = {{"lv12a3", 123}, {"abc", 0}, {"", 0}, {"a0b0", 0}, {"v007", 7}, {"x2147483647", 2147483647}};
    // The digits are gathered from the whole name and read as one number, so "lv12a3" gives 123. A
    // name without digits gives 0.
    for (const auto& c : cases) EXPECT_EQ(FindDigit(c.name), c.value) << c.name;
    EXPECT_THROW(FindDigit("x2147483648"), std::overflow_error);
    EXPECT_THROW(FindDigit("1234567890123"), std::overflow_error);
    // The Arabic digit counts as a digit when gathering but cannot be read as a number, so the
    // call throws instead of returning 0.
    EXPECT_THROW(FindDigit("lv٣"), std::invalid_argument);
}

// Formatting reads text like the text decoder: an ill-formed part is one character, U+FFFD.
TEST_F(FormatTest, IllFormedBytesCountAsOneReplacementCharacterEach) {
    // The literals are split because a hexadecimal escape takes in as many hex digits as follow,
    // and b and c are such digits. The cut-off sequence E4 BD and the stray byte 80 count as one
    // character each, which gives five characters in all.
    EXPECT_EQ(StringSplitByGap("a\xE4\xBD"
                               "b\x80"
                               "c",
                               1),
              "a\n\xEF\xBF\xBD"
              "b\n\xEF\xBF\xBD"
              "c");
    // C0 cannot begin a valid sequence, so it and AF are replaced separately. A merely unfinished
    // sequence, as in the case below, becomes one replacement.
    EXPECT_EQ(replaceAllDigt("1\xC0\xAF"
                             "2"),
              "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(StringSplitByGap("\xF0\x9F\x98", 0), "\xEF\xBF\xBD");
}

TEST_F(FormatTest, StringSplitByGapBreaksAfterGapThenGapPlusOneCharacters) {
    struct Case {
        const char* text;
        int gap;
        const char* lines;
    };
    // The first line holds gap characters and later ones gap + 1: "abcdefg" with 2 splits into ab,
    // cde and fg. With a gap of 0 no break goes before the first character, so no empty line
    // appears, and a negative gap acts the same. Characters are counted, not bytes.
    const Case cases[] = {{"abcdefg", 2, "ab\ncde\nfg"}, {"abc", 5, "abc"},      {"", 3, ""},
                          {"abc", 0, "a\nb\nc"},         {"abc", -1, "a\nb\nc"}, {"一二三四五", 1, "一\n二三\n四五"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StringSplitByGap(c.text, c.gap), c.lines) << c.text << " " << c.gap;
        EXPECT_EQ(GapLine(c.text, c.gap), c.lines);
    }
}

}  // namespace
}  // namespace keel::UtilsExtend
