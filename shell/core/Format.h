#pragma once
// UtilsExtend: number, time and text formatting, and the shell's clocks.
//
// Numbers are written with "." as the decimal point and "," as the group separator. Dates use the
// process's local time zone (TZ is honoured; call tzset after changing it).
//
// Errors are thrown as standard exceptions:
//   std::invalid_argument  a text that is not in the expected format
//   std::overflow_error    a number too large for its type
//   std::out_of_range      an argument outside its range (a short colour text, a date outside
//                          the years 1 to 9999)
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/Color.h"

namespace keel::UtilsExtend {

inline constexpr int64_t OneMinSec = 60;
inline constexpr int64_t OneHourSec = 3600;
inline constexpr int64_t OneDaySec = 86400;
inline constexpr int64_t OneMinMills = 60000;
inline constexpr int64_t OneHourMills = 3600000;
inline constexpr int64_t OneDayMills = 86400000;
// A small tolerance for callers comparing floats.
inline constexpr float FloatMin = 1e-7F;

// The wall-clock time of the Unix epoch in the local zone (1970-01-01 08:00:00 eight hours east
// of UTC), taken once on first use.
std::chrono::local_seconds dtStart();

// Amounts.
// "1.5K", "2.5M", "5000B": the magnitude divided by its unit, cut (not rounded) to one decimal.
std::string NumShow(int64_t text);
std::string NumShow(int32_t text);
// "1.2万", "2.5亿", "1百亿", "1兆".
std::string NumShowChinese(int64_t text);
std::string NumShowChinese(int32_t text);
// Keeps at most `left` characters after the last "."; "1.5" with 0 gives "1.".
std::string NumStringDotLeft(std::string_view num, int left);
// `leftDot` decimals, rounded half away from zero; "0" for exactly 0.
std::string DotLeft(double text, int leftDot);
// Groups of three digits: "1,234,567", "-1,234".
std::string NumSplit(int32_t text);
std::string NumSplit(int64_t text);
// "" stays ""; anything else must be a decimal int32 (surrounding white space and a sign allowed).
std::string NumSplit(std::string_view text);
std::string NumSplit(const char* text);
// (`nagtive` when num < 0, else `plus`) followed by num: "+5", "-5".
std::string NumNagtive(int64_t num, std::string_view plus, std::string_view nagtive);
std::string NumNagtive(int32_t num, std::string_view plus, std::string_view nagtive);

// Durations and dates. Timestamps are Unix seconds.
// Takes the largest fitting unit off a duration in seconds ("59秒", "1分钟", "23小时", "29天",
// "11个月", "1年") and leaves the remainder in gap.
std::string dayStr(int64_t& gap);
// At most two units: "2分钟5秒", "1小时1分钟"; only the first one when isSign.
std::string GetDay(int64_t gap, bool isSign);
std::string GetDay(int32_t gap);
// "5分钟前" within a day of now, "昨天" between one and two days, otherwise the span from the
// epoch to the start of the timestamp's day in the time-span pattern `format`.
std::string ConvertTime(int64_t sec, std::string_view format);
// The local date-time of a timestamp in a custom date-time pattern (see DateTimePattern.h).
std::string ConvertStringToDateTime(int64_t timeStampSec, std::string_view formatString);
// "yyyy-MM-dd hh:mm:ss": note the 12-hour clock without AM/PM.
std::string TimeStampeToDateTimeString(int64_t timeStampSec);

// Whole milliseconds from the local wall-clock time of the Unix epoch to the local now,
// rounded to nearest, halves to even. Reads engine::Clock; callable from any thread.
int64_t CurTimeOfMills();
// Whole seconds on the same base, rounded to nearest, halves to even.
int64_t CurTimeOfSeconds();

// Whether sec lies strictly inside the reference day: today when nowSec is 0, otherwise the
// UTC calendar date of nowSec taken as a local day.
bool checkIsToday(int64_t sec, int64_t nowSec);
// Days from the start of the reference day to sec, rounded up.
int32_t TimeGapDay(int64_t sec, int64_t nowSec);
// The last three digits of the current Unix time followed by a random 0…9998. Main thread.
int32_t GetTimestamp();
// The engine's real time since start-up in seconds, unaffected by time scaling. Main thread.
float AppRunTimeSec();

// Texts and colours.
std::string ColorText(std::string_view tx, std::string_view color);
std::string FontSize(std::string_view tx, int size);
// RRGGBBAA in upper-case hex, each channel times 255 rounded half to even, not clamped.
std::string ColorToHex(engine::Color color);
// RRGGBB or RRGGBBAA (either case, no prefix); alpha 1 when absent.
engine::Color HexToColor(std::string_view hex);
// `line` without its decimal-digit characters (any script's).
std::string replaceAllDigt(std::string_view line);
// The decimal digits of `name` read as one int32 ("lv12a3" gives 123); 0 when there are none.
int32_t FindDigit(std::string_view name);
// A line feed after the first `gap` characters and then after every `gap` + 1 more.
std::string StringSplitByGap(std::string_view str, int gap);
std::string GapLine(std::string_view line, int gap);

}  // namespace keel::UtilsExtend
