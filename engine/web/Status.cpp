/*
 * Turns a failure cause into the short text used for it in messages. The views returned point at
 * string literals, so they stay valid for the whole run.
 */
#include "engine/web/Status.h"

namespace keel::engine {

std::string_view FailureCauseName(FailureCause cause) {
    // There is no default label, so a compiler that checks enum switches can point out a cause
    // added without a name.
    switch (cause) {
        case FailureCause::None:
            return "none";
        case FailureCause::Resolve:
            return "resolve";
        case FailureCause::Connect:
            return "connect";
        case FailureCause::TimedOut:
            return "time-out";
        case FailureCause::HttpStatus:
            return "HTTP status";
        case FailureCause::TruncatedBody:
            return "truncated body";
        case FailureCause::HashMismatch:
            return "hash mismatch";
        case FailureCause::StoreFailed:
            return "store failed";
        case FailureCause::FileMissing:
            return "file missing";
        case FailureCause::NoSpace:
            return "no space";
        case FailureCause::BadContent:
            return "bad content";
        case FailureCause::Transfer:
            return "transfer";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

}  // namespace keel::engine
