#pragma once
// The expiry time a signed update manifest may carry: the root member "Expires", a UTC time in
// the form "2027-02-01T12:00:00Z". A manifest without it never expires; a reader that does not
// know the member skips it, so older players read such a manifest as before.
//
// The player refuses a remote manifest whose expiry lies further in the past than the clock-skew
// allowance, so a mirror that keeps serving an old signed manifest cannot hold players on it
// forever. The member sits inside the signed bytes: moving it needs the signing key.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/web/Status.h"

namespace keel {

using ManifestClock = std::chrono::system_clock;
using ManifestTime = std::chrono::sys_seconds;

// The name of the member.
inline constexpr std::string_view kManifestExpiresKey = "Expires";

// The system clock's time, in whole seconds.
inline ManifestTime ManifestNow() { return std::chrono::floor<std::chrono::seconds>(ManifestClock::now()); }

// "2027-02-01T12:00:00Z"
std::string FormatManifestTime(ManifestTime time);
// The time of that form, or none for any other text (another offset, a fraction, a bad date).
std::optional<ManifestTime> ParseManifestTime(std::string_view text);

// A build's validity period: a whole number followed by s, m, h or d ("30d", "12h"); none for
// any other text, zero or an amount past a hundred years.
std::optional<std::chrono::seconds> ParseExpiryDuration(std::string_view text);

// The manifest text with the member added as the root object's last member (the text is the
// compact form UpdateManifest::ToJson writes: a JSON object).
std::string WithManifestExpiry(std::string_view manifestJson, ManifestTime expires);

// What the manifest text says of its expiry: none, a time, or a member that is not such a time.
struct ManifestExpiry {
    std::optional<ManifestTime> expires;
    bool malformed = false;
};
ManifestExpiry ReadManifestExpiry(std::string_view manifestJson);

// Success unless the manifest's expiry lies more than `skew` before `now`; then a BadContent
// failure "content manifest expired at …". A malformed member is refused too.
engine::Status CheckManifestExpiry(std::string_view manifestJson, ManifestTime now, std::chrono::seconds skew);

}  // namespace keel
