#include "shell/core/DateTimePattern.h"

#include <fmt/format.h>

#include <array>
#include <stdexcept>

namespace keel::UtilsExtend {
namespace {

using std::chrono::days;

constexpr std::array<std::string_view, 7> kDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames{"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
constexpr int64_t kFractionDigits = 7;
constexpr int64_t kTicksPerSecond = 10'000'000;

[[noreturn]] void Malformed(std::string_view pattern) {
    throw std::invalid_argument(fmt::format("malformed pattern \"{}\"", pattern));
}

// How many times the character at i repeats from i on.
int RunLength(std::string_view p, size_t i) {
    size_t j = i;
    while (j < p.size() && p[j] == p[i]) ++j;
    return static_cast<int>(j - i);
}

void AppendPadded(std::string& out, uint64_t value, int width) {
    fmt::format_to(std::back_inserter(out), "{:0{}}", value, width);
}

// The first `digits` decimals of a sub-second count; trimmed of trailing zeros on request.
void AppendFraction(std::string& out, uint64_t fraction, int digits, bool trim) {
    for (int k = digits; k < kFractionDigits; ++k) fraction /= 10;
    if (trim) {
        while (digits > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        if (digits == 0) return;
    }
    AppendPadded(out, fraction, digits);
}

// Copies the quoted text starting at p[i] (the quote) and returns the index after the closing
// quote. A backslash inside takes the next character literally.
size_t AppendQuoted(std::string_view p, size_t i, std::string& out) {
    const char quote = p[i++];
    while (i < p.size() && p[i] != quote) {
        if (p[i] == '\\') {
            if (++i == p.size()) Malformed(p);
        }
        out += p[i++];
    }
    if (i == p.size()) Malformed(p);
    return i + 1;
}

struct DateFields {
    int year, month, day, hour, minute, second;
    uint64_t fraction;
    unsigned weekday;  // 0 = Sunday
    std::chrono::seconds offset;
};

DateFields Split(const LocalDateTime& value) {
    const auto date = std::chrono::floor<days>(value.wall);
    const std::chrono::year_month_day ymd{date};
    const std::chrono::hh_mm_ss<Ticks> time{value.wall - date};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<uint64_t>(time.subseconds().count()),
            std::chrono::weekday{date}.c_encoding(),
            value.utcOffset};
}

void AppendOffset(std::string& out, std::chrono::seconds offset, int letters) {
    const int64_t total = offset.count();
    const char sign = total < 0 ? '-' : '+';
    const auto magnitude = static_cast<uint64_t>(total < 0 ? -total : total);
    const uint64_t hours = magnitude / 3600, minutes = magnitude / 60 % 60;
    if (letters == 1)
        fmt::format_to(std::back_inserter(out), "{}{}", sign, hours);
    else if (letters == 2)
        fmt::format_to(std::back_inserter(out), "{}{:02}", sign, hours);
    else
        fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", sign, hours, minutes);
}

void AppendNumberOrName(std::string& out, int value, int letters, std::string_view abbreviated, std::string_view full) {
    if (letters <= 2)
        AppendPadded(out, static_cast<uint64_t>(value), letters);
    else
        out += letters == 3 ? abbreviated : full;
}

// Formats one run of a pattern letter; returns false for a character that is not a letter.
bool AppendDateField(std::string& out, const DateFields& f, char letter, int n, std::string_view p) {
    const auto u = [](int v) { return static_cast<uint64_t>(v); };
    switch (letter) {
        case 'y':
            AppendPadded(out, u(n <= 2 ? f.year % 100 : f.year), n);
            return true;
        case 'M': {
            const std::string_view name = kMonthNames[static_cast<size_t>(f.month - 1)];
            AppendNumberOrName(out, f.month, n, name.substr(0, 3), name);
            return true;
        }
        case 'd': {
            const std::string_view name = kDayNames[f.weekday];
            AppendNumberOrName(out, f.day, n, name.substr(0, 3), name);
            return true;
        }
        case 'H':
            AppendPadded(out, u(f.hour), std::min(n, 2));
            return true;
        case 'h':
            AppendPadded(out, u(f.hour % 12 == 0 ? 12 : f.hour % 12), std::min(n, 2));
            return true;
        case 'm':
            AppendPadded(out, u(f.minute), std::min(n, 2));
            return true;
        case 's':
            AppendPadded(out, u(f.second), std::min(n, 2));
            return true;
        case 'f':
        case 'F': {
            if (n > kFractionDigits) Malformed(p);
            const size_t before = out.size();
            AppendFraction(out, f.fraction, n, letter == 'F');
            // An empty trimmed fraction takes its decimal point with it.
            if (out.size() == before && letter == 'F' && !out.empty() && out.back() == '.') out.pop_back();
            return true;
        }
        case 't': {
            const std::string_view designator = f.hour < 12 ? "AM" : "PM";
            out += n == 1 ? designator.substr(0, 1) : designator;
            return true;
        }
        case 'z':
            AppendOffset(out, f.offset, n);
            return true;
        case 'K':
            AppendOffset(out, f.offset, 3);
            return true;
        case 'g':
            out += "A.D.";
            return true;
        default:
            return false;
    }
}

void FormatCustomDate(std::string& out, const DateFields& f, std::string_view p) {
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'' || c == '"') {
            i = AppendQuoted(p, i, out);
        } else if (c == '\\') {
            if (i + 1 == p.size()) Malformed(p);
            out += p[i + 1];
            i += 2;
        } else if (c == '%') {
            if (i + 1 == p.size() || p[i + 1] == '%') Malformed(p);
            FormatCustomDate(out, f, p.substr(i + 1, 1));
            i += 2;
        } else {
            const int n = RunLength(p, i);
            if (AppendDateField(out, f, c, n, p)) {
                i += static_cast<size_t>(n);
            } else {
                out += c;
                ++i;
            }
        }
    }
}

// The invariant culture's standard forms; U is handled by the caller (it converts to UTC).
std::string_view StandardDatePattern(char c) {
    switch (c) {
        case 'd':
            return "MM/dd/yyyy";
        case 'D':
            return "dddd, dd MMMM yyyy";
        case 'f':
            return "dddd, dd MMMM yyyy HH:mm";
        case 'F':
        case 'U':
            return "dddd, dd MMMM yyyy HH:mm:ss";
        case 'g':
            return "MM/dd/yyyy HH:mm";
        case 'G':
            return "MM/dd/yyyy HH:mm:ss";
        case 'm':
        case 'M':
            return "MMMM dd";
        case 'o':
        case 'O':
            return "yyyy'-'MM'-'dd'T'HH':'mm':'ss.fffffffK";
        case 'r':
        case 'R':
            return "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        case 's':
            return "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        case 't':
            return "HH:mm";
        case 'T':
            return "HH:mm:ss";
        case 'u':
            return "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        case 'y':
        case 'Y':
            return "yyyy MMMM";
        default:
            return {};
    }
}

struct SpanFields {
    bool negative;
    uint64_t days, hours, minutes, seconds, fraction;
};

SpanFields Split(Ticks span) {
    const int64_t t = span.count();
    const uint64_t m = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
    const uint64_t secs = m / kTicksPerSecond;
    return {t < 0, secs / 86400, secs / 3600 % 24, secs / 60 % 60, secs % 60, m % kTicksPerSecond};
}

void FormatCustomSpan(std::string& out, const SpanFields& f, std::string_view p) {
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'' || c == '"') {
            i = AppendQuoted(p, i, out);
            continue;
        }
        if (c == '\\' || c == '%') {
            if (i + 1 == p.size() || (c == '%' && p[i + 1] == '%')) Malformed(p);
            if (c == '\\')
                out += p[i + 1];
            else
                FormatCustomSpan(out, f, p.substr(i + 1, 1));
            i += 2;
            continue;
        }
        const int n = RunLength(p, i);
        switch (c) {
            case 'd':
                if (n > 8) Malformed(p);
                AppendPadded(out, f.days, n);
                break;
            case 'h':
            case 'm':
            case 's':
                if (n > 2) Malformed(p);
                AppendPadded(out, c == 'h' ? f.hours : c == 'm' ? f.minutes : f.seconds, n);
                break;
            case 'f':
            case 'F':
                if (n > kFractionDigits) Malformed(p);
                AppendFraction(out, f.fraction, n, c == 'F');
                break;
            default:
                Malformed(p);  // a literal must be quoted or escaped
        }
        i += static_cast<size_t>(n);
    }
}

std::string FormatStandardSpan(const SpanFields& f, char form) {
    std::string out = f.negative ? "-" : "";
    auto it = std::back_inserter(out);
    if (form == 'G') {
        fmt::format_to(it, "{}:{:02}:{:02}:{:02}.{:07}", f.days, f.hours, f.minutes, f.seconds, f.fraction);
    } else if (form == 'g') {
        if (f.days != 0) fmt::format_to(it, "{}:", f.days);
        fmt::format_to(it, "{}:{:02}:{:02}", f.hours, f.minutes, f.seconds);
        if (f.fraction != 0) {
            out += '.';
            AppendFraction(out, f.fraction, kFractionDigits, true);
        }
    } else {
        if (f.days != 0) fmt::format_to(it, "{}.", f.days);
        fmt::format_to(it, "{:02}:{:02}:{:02}", f.hours, f.minutes, f.seconds);
        if (f.fraction != 0) fmt::format_to(it, ".{:07}", f.fraction);
    }
    return out;
}

}  // namespace

std::string FormatDateTime(const LocalDateTime& value, std::string_view pattern) {
    if (pattern.empty()) pattern = "G";
    std::string out;
    if (pattern.size() == 1) {
        const std::string_view standard = StandardDatePattern(pattern[0]);
        if (standard.empty()) Malformed(pattern);
        const LocalDateTime shown =
            pattern[0] == 'U' ? LocalDateTime{value.wall - value.utcOffset, std::chrono::seconds{0}} : value;
        FormatCustomDate(out, Split(shown), standard);
        return out;
    }
    FormatCustomDate(out, Split(value), pattern);
    return out;
}

std::string FormatTimeSpan(Ticks span, std::string_view pattern) {
    const SpanFields fields = Split(span);
    if (pattern.empty()) pattern = "c";
    if (pattern.size() == 1) {
        switch (pattern[0]) {
            case 'c':
            case 't':
            case 'T':
                return FormatStandardSpan(fields, 'c');
            case 'g':
            case 'G':
                return FormatStandardSpan(fields, pattern[0]);
            default:
                Malformed(pattern);
        }
    }
    std::string out;
    FormatCustomSpan(out, fields, pattern);
    return out;
}

}  // namespace keel::UtilsExtend
