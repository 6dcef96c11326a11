#include "shell/startup/ManifestExpiry.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

#include "shell/startup/ManifestMembers.h"

namespace keel {
namespace {

using namespace std::chrono;

std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, ec] = std::from_chars(first, first + count, value);
    if (ec != std::errc() || end != first + count || *first == '+' || *first == '-') return std::nullopt;
    return value;
}

}  // namespace

std::string FormatManifestTime(ManifestTime time) {
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

std::optional<ManifestTime> ParseManifestTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::optional<seconds> ParseExpiryDuration(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    int64_t amount = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size() - 1, amount);
    if (ec != std::errc() || end != text.data() + text.size() - 1 || amount <= 0) return std::nullopt;
    int64_t unit = 0;
    switch (text.back()) {
        case 's':
            unit = 1;
            break;
        case 'm':
            unit = 60;
            break;
        case 'h':
            unit = 3600;
            break;
        case 'd':
            unit = 86400;
            break;
        default:
            return std::nullopt;
    }
    constexpr int64_t kLongest = int64_t{100} * 366 * 86400;
    if (amount > kLongest / unit) return std::nullopt;
    return seconds{amount * unit};
}

std::string WithManifestExpiry(std::string_view manifestJson, ManifestTime expires) {
    return WithRootMember(manifestJson, kManifestExpiresKey, JsonString(FormatManifestTime(expires)));
}

ManifestExpiry ReadManifestExpiry(std::string_view manifestJson) {
    const auto members = ReadRootMembers(manifestJson, {kManifestExpiresKey});
    const auto member = members.find(kManifestExpiresKey);
    if (member == members.end()) return {};
    ManifestExpiry expiry;
    if (member->second.text) expiry.expires = ParseManifestTime(*member->second.text);
    expiry.malformed = !expiry.expires;
    return expiry;
}

engine::Status CheckManifestExpiry(std::string_view manifestJson, ManifestTime now, seconds skew) {
    const ManifestExpiry expiry = ReadManifestExpiry(manifestJson);
    if (expiry.malformed)
        return engine::Status::Fail(engine::FailureCause::BadContent,
                                    fmt::format("the content manifest's {} is not a UTC time of the form "
                                                "2027-02-01T12:00:00Z",
                                                kManifestExpiresKey));
    if (expiry.expires && now > *expiry.expires + skew)
        return engine::Status::Fail(
            engine::FailureCause::BadContent,
            fmt::format("content manifest expired at {} (the clock says {}, {} s of clock "
                        "skew allowed)",
                        FormatManifestTime(*expiry.expires), FormatManifestTime(now), skew.count()));
    return {};
}

}  // namespace keel
