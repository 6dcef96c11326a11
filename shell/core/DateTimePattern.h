#pragma once
// Custom date-time and time-span patterns, the letters the game's texts are written with:
//   date-time: yyyy yy y, MM M (MMM MMMM names), dd d (ddd dddd names), HH H, hh h (12-hour, no
//   AM/PM marker), mm m, ss s, f…fffffff and F…FFFFFFF (fractions), tt t (AM/PM), z zz zzz and K
//   (offset), g (era), ':' and '/', 'quoted' or "quoted" text, \x for a literal x, %x for a lone
//   letter; any other character stands for itself. A one-character pattern is a standard form
//   (d D f F g G m M o O r R s t T u U y Y). Names and designators are the invariant English ones.
//   time span: d…dddddddd, hh h, mm m, ss s, f…/F… (fractions), quoted or escaped literals only;
//   a one-character pattern is c, t, T, g or G. The span's sign is not shown by custom patterns.
// A malformed pattern throws std::invalid_argument.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace keel::UtilsExtend {

// 100-nanosecond units, the resolution of the fraction letters.
using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// A wall-clock date-time and its zone's offset from UTC at that instant.
struct LocalDateTime {
    std::chrono::local_time<Ticks> wall;
    std::chrono::seconds utcOffset{0};
};

std::string FormatDateTime(const LocalDateTime& value, std::string_view pattern);
std::string FormatTimeSpan(Ticks span, std::string_view pattern);

}  // namespace keel::UtilsExtend
