#include "shell/core/Format.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <span>
#include <stdexcept>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Utf8.h"
#include "shell/core/DateTimePattern.h"

namespace keel::UtilsExtend {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Text is read with the strict decoder: an ill-formed part is one character, U+FFFD, and is
// written out as U+FFFD wherever a function copies text.
using engine::AppendUtf8Char;
using engine::DecodeUtf8At;
using engine::Utf8Char;

// The first code point of every run of ten decimal digits (Unicode general category Nd).
constexpr std::array<char32_t, 68> kDigitZeros{
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
    0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,
    0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,
    0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0,
    0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0};

bool IsDecimalDigit(char32_t c) {
    const auto next = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
    return next != kDigitZeros.begin() && c - *(next - 1) < 10;
}

// ---- Numbers --------------------------------------------------------------------------------

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal int32 with optional surrounding white space and sign; format errors win over overflow.
int32_t ParseInt32(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && IsNumberSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsNumberSpace(s.back())) s.remove_suffix(1);
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::invalid_argument(fmt::format("\"{}\" is not a decimal integer", text));
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t value = 0;
    for (char c : s) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) throw std::overflow_error(fmt::format("\"{}\" is too large for an int32", text));
    }
    return static_cast<int32_t>(negative ? 0 - value : value);
}

// The first `left` characters behind the last "." survive; the rest is cut off.
void CutDecimals(std::string& s, size_t from, int left) {
    const size_t point = s.rfind('.');
    if (point == std::string::npos || point < from) return;
    s.resize(std::min(s.size(), point + 1 + static_cast<size_t>(std::max(left, 0))));
}

struct Band {
    uint64_t upTo;  // largest magnitude of the band
    double divisor;
    std::string_view suffix;
};

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kExactBelow = 1'000'000'000'000'000;  // 15 digits at most
constexpr std::array<Band, 4> kLatinBands{
    {{1000, 0, ""}, {1000000, 1e3, "K"}, {1000000000, 1e6, "M"}, {kNoLimit, 1e9, "B"}}};
constexpr std::array<Band, 5> kChineseBands{{{9999, 0, ""},
                                             {99999999, 1e4, "万"},
                                             {9999999999, 1e8, "亿"},
                                             {999999999999, 1e10, "百亿"},
                                             {kNoLimit, 1e12, "兆"}}};

std::string Abbreviate(int64_t text, std::span<const Band> bands) {
    const uint64_t m = Magnitude(text);
    const Band& band = *std::find_if(bands.begin(), bands.end(), [m](const Band& b) { return m <= b.upTo; });
    std::string out = text < 0 ? "-" : "";
    const size_t start = out.size();
    if (m < kExactBelow) {
        // The quotient has at most 15 significant digits, so the general form of the double is
        // its exact decimal text: write the integer part and the first decimal directly.
        const auto divisor = band.divisor == 0 ? uint64_t{1} : static_cast<uint64_t>(band.divisor);
        const fmt::format_int whole(m / divisor);
        out.append(whole.data(), whole.size());
        if (const uint64_t rest = m % divisor; rest != 0) {
            out += '.';
            out += static_cast<char>('0' + rest * 10 / divisor);
        }
    } else {
        // The general form of a double: up to 15 significant digits, no exponent in these ranges.
        const double x = static_cast<double>(m);
        fmt::format_to(std::back_inserter(out), "{:.15g}", band.divisor == 0 ? x : x / band.divisor);
        CutDecimals(out, start, 1);
    }
    out += band.suffix;
    return out;
}

// The significant digits of a positive finite double rounded to 15 of them, as the platform's
// number formatting sees it: the value is 0.digits times 10 to the power point.
struct Digits15 {
    std::array<char, 16> digits;
    int count;  // no trailing zeros
    int point;
};

Digits15 SignificantDigits(double positive) {
    std::array<char, 40> buf{};
    // The shortest exact form is the 15-digit rounding whenever it has 15 digits or fewer.
    char* end = std::to_chars(buf.data(), buf.data() + buf.size(), positive, std::chars_format::scientific).ptr;
    const auto mantissaDigits = [&] { return std::find(buf.data(), end, 'e') - buf.data() - (buf[1] == '.' ? 1 : 0); };
    if (mantissaDigits() > 15)
        end = std::to_chars(buf.data(), buf.data() + buf.size(), positive, std::chars_format::scientific, 14).ptr;
    Digits15 d{};
    const char* p = buf.data();
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits[static_cast<size_t>(d.count++)] = *p;
    while (d.count > 0 && d.digits[static_cast<size_t>(d.count - 1)] == '0') --d.count;
    ++p;
    if (*p == '+') ++p;
    int exponent = 0;
    std::from_chars(p, static_cast<const char*>(end), exponent);
    d.point = exponent + 1;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero; a carry out of the first digit
// moves the point. No digits left means the value rounded to zero.
void RoundAt(Digits15& d, int keep) {
    if (keep >= d.count) return;
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.count = keep;
    if (!up) {
        while (d.count > 0 && d.digits[static_cast<size_t>(d.count - 1)] == '0') --d.count;
        return;
    }
    while (d.count > 0 && d.digits[static_cast<size_t>(d.count - 1)] == '9') --d.count;  // 9s carry away
    if (d.count == 0) {
        d.digits[0] = '1';
        d.count = 1;
        ++d.point;
    } else {
        ++d.digits[static_cast<size_t>(d.count - 1)];
    }
}

std::string Grouped(int64_t value) {
    const fmt::format_int digits(Magnitude(value));
    const std::string_view d(digits.data(), digits.size());
    std::string out;
    out.reserve(d.size() + d.size() / 3 + 1);
    if (value < 0) out += '-';
    for (size_t i = 0; i < d.size(); ++i) {
        if (i != 0 && (d.size() - i) % 3 == 0) out += ',';
        out += d[i];
    }
    return out;
}

// ---- Time -----------------------------------------------------------------------------------

// The local zone's offset at the epoch, taken once: dtStart is the epoch's wall-clock time in the
// device's zone, so "now - dtStart" in local wall-clock terms is the UTC count corrected by the
// change of offset since 1970.
seconds EpochOffset() {
    static const seconds offset = engine::Clock::LocalOffset(engine::Clock::time_point{});
    return offset;
}

nanoseconds SinceStart() {
    const auto now = engine::Clock::Now();
    return std::chrono::duration_cast<nanoseconds>(now.time_since_epoch() + engine::Clock::LocalOffset(now) -
                                                   EpochOffset());
}

int64_t RoundHalfEven(nanoseconds value, int64_t unit) {
    const int64_t n = value.count();
    int64_t q = n / unit;
    int64_t r = n % unit;
    if (r < 0) {
        r += unit;
        --q;
    }
    if (2 * r > unit || (2 * r == unit && (q % 2 != 0))) ++q;
    return q;
}

int64_t UnixNow() { return std::chrono::floor<seconds>(engine::Clock::Now().time_since_epoch()).count(); }

// The Unix time at which a local wall-clock time occurs (mktime resolves daylight saving).
int64_t LocalToUnix(std::chrono::local_seconds wall) {
    const auto date = std::chrono::floor<std::chrono::days>(wall);
    const std::chrono::year_month_day ymd{date};
    const std::chrono::hh_mm_ss<seconds> time{wall - date};
    std::tm fields{};
    fields.tm_year = static_cast<int>(ymd.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    fields.tm_hour = static_cast<int>(time.hours().count());
    fields.tm_min = static_cast<int>(time.minutes().count());
    fields.tm_sec = static_cast<int>(time.seconds().count());
    fields.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&fields));
}

// The local wall-clock time of a Unix time, years 1 to 9999 only.
LocalDateTime UnixToLocal(int64_t unix) {
    const auto t = static_cast<std::time_t>(unix);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr || fields.tm_year < 1 - 1900 || fields.tm_year > 9999 - 1900)
        throw std::out_of_range(fmt::format("timestamp {} is outside the years 1 to 9999", unix));
    const seconds offset{fields.tm_gmtoff};
    return {std::chrono::local_time<Ticks>{seconds{unix} + offset}, offset};
}

std::chrono::local_seconds LocalMidnight(std::chrono::year_month_day date) {
    return std::chrono::local_seconds{std::chrono::local_days{date}.time_since_epoch()};
}

// The Unix time of the local midnight that begins the reference day: today's for 0, otherwise
// that of the UTC calendar date of the timestamp's local time converted back to UTC.
int64_t ReferenceDayStart(int64_t nowSec) {
    if (nowSec == 0) {
        const auto local = std::chrono::floor<std::chrono::days>(engine::Clock::LocalNow());
        return LocalToUnix(LocalMidnight(std::chrono::year_month_day{std::chrono::sys_days{local.time_since_epoch()}}));
    }
    // Dates are representable from year 1 to year 9999 only.
    constexpr int64_t kFirstWall = -62135596800;  // 0001-01-01 00:00:00 as seconds from 1970
    constexpr int64_t kEndWall = 253402300800;    // 10000-01-01 00:00:00
    const int64_t startWall = dtStart().time_since_epoch().count();
    if (nowSec < kFirstWall - startWall || nowSec >= kEndWall - startWall)
        throw std::out_of_range(fmt::format("timestamp {} is outside the years 1 to 9999", nowSec));
    const int64_t utc = LocalToUnix(dtStart() + seconds{nowSec});
    const std::chrono::sys_days utcDate = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{seconds{utc}});
    return LocalToUnix(LocalMidnight(std::chrono::year_month_day{utcDate}));
}

// ---- Colours --------------------------------------------------------------------------------

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float HexByte(std::string_view hex, size_t at) {
    const int hi = HexValue(hex[at]), lo = HexValue(hex[at + 1]);
    if (hi < 0 || lo < 0)
        throw std::invalid_argument(fmt::format("\"{}\" is not a hexadecimal byte", hex.substr(at, 2)));
    return static_cast<float>(hi * 16 + lo) / 255.0F;
}

// Text length in UTF-16 units, the measure colour texts are checked with.
size_t Utf16Length(std::string_view s) {
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = DecodeUtf8At(s, i);
        units += c.code > 0xFFFF ? 2 : 1;
        i += c.length;
    }
    return units;
}

// A channel times 255, rounded half to even; a value no int32 holds becomes int32's minimum.
uint32_t ChannelByte(float channel) {
    const float scaled = std::nearbyint(channel * 255.0F);
    if (!(scaled >= -2147483648.0F && scaled < 2147483648.0F)) return 0x80000000U;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

}  // namespace

std::chrono::local_seconds dtStart() { return std::chrono::local_seconds{EpochOffset()}; }

std::string NumShow(int64_t text) { return Abbreviate(text, kLatinBands); }
std::string NumShow(int32_t text) { return NumShow(int64_t{text}); }
std::string NumShowChinese(int64_t text) { return Abbreviate(text, kChineseBands); }
std::string NumShowChinese(int32_t text) { return NumShowChinese(int64_t{text}); }

std::string NumStringDotLeft(std::string_view num, int left) {
    std::string out(num);
    CutDecimals(out, 0, left);
    return out;
}

std::string DotLeft(double text, int leftDot) {
    if (text == 0) return "0";
    if (std::isnan(text)) return "NaN";
    if (std::isinf(text)) return text < 0 ? "-Infinity" : "Infinity";
    const int decimals = std::max(leftDot, 0);
    Digits15 d = SignificantDigits(std::fabs(text));
    RoundAt(d, d.point + decimals);
    if (d.count == 0) return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";
    const auto digitAt = [&d](int i) { return i >= 0 && i < d.count ? d.digits[static_cast<size_t>(i)] : '0'; };
    std::string out;
    out.reserve(static_cast<size_t>(std::max(d.point, 1) + decimals + 2));
    if (text < 0) out += '-';
    if (d.point <= 0) out += '0';
    for (int i = 0; i < d.point; ++i) out += digitAt(i);
    if (decimals > 0) {
        out += '.';
        for (int i = d.point; i < d.point + decimals; ++i) out += digitAt(i);
    }
    return out;
}

std::string NumSplit(int32_t text) { return NumSplit(int64_t{text}); }
std::string NumSplit(int64_t text) { return text == 0 ? "0" : Grouped(text); }

std::string NumSplit(std::string_view text) { return text.empty() ? std::string() : NumSplit(ParseInt32(text)); }

std::string NumSplit(const char* text) {
    if (text == nullptr) throw std::invalid_argument("NumSplit: text is null");
    return NumSplit(std::string_view(text));
}

std::string NumNagtive(int64_t num, std::string_view plus, std::string_view nagtive) {
    return fmt::format("{}{}", num < 0 ? nagtive : plus, num);
}

std::string NumNagtive(int32_t num, std::string_view plus, std::string_view nagtive) {
    return NumNagtive(int64_t{num}, plus, nagtive);
}

std::string dayStr(int64_t& gap) {
    // Counted on the low 32 bits, as the durations shown are always far shorter.
    const auto s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(gap)));
    const auto fits = [](int32_t count, int32_t limit) { return -limit <= count && count <= limit; };
    if (fits(s, 59)) {
        std::string out = fmt::format("{}秒", gap);
        gap = 0;
        return out;
    }
    struct Unit {
        int32_t seconds;
        int32_t limit;  // largest count shown in this unit
        std::string_view name;
    };
    static constexpr std::array<Unit, 4> kUnits{
        {{60, 59, "分钟"}, {3600, 23, "小时"}, {86400, 29, "天"}, {2592000, 11, "个月"}}};
    for (const Unit& unit : kUnits) {
        const int32_t count = s / unit.seconds;
        if (fits(count, unit.limit)) {
            gap -= int64_t{count} * unit.seconds;
            return fmt::format("{}{}", count, unit.name);
        }
    }
    const int32_t years = s / 31104000;  // 360-day years
    gap -= int64_t{years} * 31104000;
    return fmt::format("{}年", years);
}

std::string GetDay(int64_t gap, bool isSign) {
    std::string first = dayStr(gap);
    if (gap == 0 || isSign) return first;
    return first + dayStr(gap);
}

std::string GetDay(int32_t gap) { return GetDay(int64_t{gap}, false); }

std::string ConvertTime(int64_t sec, std::string_view format) {
    int64_t elapsed = 0;
    if (__builtin_sub_overflow(UnixNow(), sec, &elapsed)) elapsed = 0;  // far from now either way
    if (elapsed > 0 && elapsed < OneDaySec) return dayStr(elapsed) + "前";
    if (elapsed > OneDaySec && elapsed < 2 * OneDaySec) return "昨天";
    return FormatTimeSpan(seconds{ReferenceDayStart(sec)}, format);
}

std::string ConvertStringToDateTime(int64_t timeStampSec, std::string_view formatString) {
    return FormatDateTime(UnixToLocal(timeStampSec), formatString);
}

std::string TimeStampeToDateTimeString(int64_t timeStampSec) {
    return ConvertStringToDateTime(timeStampSec, "yyyy-MM-dd hh:mm:ss");
}

int64_t CurTimeOfMills() { return RoundHalfEven(SinceStart(), 1'000'000); }

int64_t CurTimeOfSeconds() { return RoundHalfEven(SinceStart(), 1'000'000'000); }

bool checkIsToday(int64_t sec, int64_t nowSec) {
    int64_t sinceStart = 0;
    if (__builtin_sub_overflow(sec, ReferenceDayStart(nowSec), &sinceStart)) return false;
    return sinceStart > 0 && sinceStart < OneDaySec;
}

int32_t TimeGapDay(int64_t sec, int64_t nowSec) {
    const double daysSince =
        (static_cast<double>(sec) - static_cast<double>(ReferenceDayStart(nowSec))) / static_cast<double>(OneDaySec);
    const float rounded = std::ceil(static_cast<float>(daysSince));
    return static_cast<int32_t>(std::clamp(rounded, -2147483648.0F, 2147483520.0F));
}

int32_t GetTimestamp() {
    const auto t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(UnixNow())));
    const std::string seconds = std::to_string(t);
    const std::string_view lastThree = std::string_view(seconds).substr(seconds.size() < 3 ? 0 : seconds.size() - 3);
    return ParseInt32(fmt::format("{}{}", lastThree, engine::Random::Range(0, 9999)));
}

float AppRunTimeSec() { return engine::Time::RealtimeSinceStartup(); }

std::string ColorText(std::string_view tx, std::string_view color) {
    return fmt::format("<color={}>{}</color>", color, tx);
}

std::string FontSize(std::string_view tx, int size) { return fmt::format("<size={}>{}</size>", size, tx); }

std::string ColorToHex(engine::Color color) {
    return fmt::format("{:02X}{:02X}{:02X}{:02X}", ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                       ChannelByte(color.a));
}

engine::Color HexToColor(std::string_view hex) {
    std::string text(hex);
    if (Utf16Length(text) == 6) text += "FF";
    if (Utf16Length(text) < 8)
        throw std::out_of_range(fmt::format("colour text \"{}\" is shorter than 6 or 8 digits", hex));
    return {HexByte(text, 0), HexByte(text, 2), HexByte(text, 4), HexByte(text, 6)};
}

std::string replaceAllDigt(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const Utf8Char c = DecodeUtf8At(line, i);
        if (!IsDecimalDigit(c.code)) AppendUtf8Char(out, line, i, c);
        i += c.length;
    }
    return out;
}

int32_t FindDigit(std::string_view name) {
    std::string digits;
    for (size_t i = 0; i < name.size();) {
        const Utf8Char c = DecodeUtf8At(name, i);
        if (IsDecimalDigit(c.code)) digits.append(name.substr(i, c.length));
        i += c.length;
    }
    // Digits of other scripts are collected too but are not read as a number.
    return digits.empty() ? 0 : ParseInt32(digits);
}

std::string StringSplitByGap(std::string_view str, int gap) {
    std::string out;
    out.reserve(str.size() + str.size() / static_cast<size_t>(std::max(gap, 1)) + 1);
    int count = 0;
    for (size_t i = 0; i < str.size();) {
        const Utf8Char c = DecodeUtf8At(str, i);
        if (count < gap) {
            ++count;
        } else {
            if (i != 0) out += '\n';  // never an empty first line
            count = 0;
        }
        AppendUtf8Char(out, str, i, c);
        i += c.length;
    }
    return out;
}

std::string GapLine(std::string_view line, int gap) { return StringSplitByGap(line, gap); }

}  // namespace keel::UtilsExtend
