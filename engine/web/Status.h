#pragma once
// Success, or why not: the one failure shape of the web layer, the bundle cache and the update
// engine. A failure carries a cause to branch on and a text for the log; callers decide by the
// cause, never by the text. The shell's public callbacks (state texts) are made from it at
// their edge. A default Status is success.
#include <string>
#include <string_view>
#include <utility>

namespace keel::engine {

enum class FailureCause {
    None,           // success
    Resolve,        // the server's name could not be resolved
    Connect,        // no connection could be made
    TimedOut,       // the connection or the transfer stalled past its time limit
    HttpStatus,     // the server answered with an error status
    TruncatedBody,  // the body ended before its announced length, or ran past its cap
    HashMismatch,   // the bytes do not hash to the version asked for
    StoreFailed,    // the bytes could not be kept in the bundle cache
    FileMissing,    // a local file is not there or cannot be read
    NoSpace,        // not enough free space for what must be fetched
    BadContent,     // the bytes arrived but are not what was asked for (bundle, manifest, signature)
    Transfer,       // any other failure of a transfer
};

// "time-out", "HTTP status", …: for log lines and the player's messages.
std::string_view FailureCauseName(FailureCause cause);

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Fail(FailureCause cause, std::string text) { return Status(cause, std::move(text)); }
    // An HttpStatus failure with the code the server answered.
    static Status Fail(FailureCause cause, std::string text, long httpCode) {
        Status status(cause, std::move(text));
        status.httpCode_ = httpCode;
        return status;
    }

    bool Ok() const { return cause_ == FailureCause::None; }
    explicit operator bool() const { return Ok(); }
    FailureCause Cause() const { return cause_; }
    // Why it failed; empty on success.
    const std::string& Text() const { return text_; }
    // The HTTP status code of an HttpStatus failure; 0 otherwise.
    long HttpCode() const { return httpCode_; }

private:
    Status(FailureCause cause, std::string text) : cause_(cause), text_(std::move(text)) {}

    FailureCause cause_ = FailureCause::None;
    std::string text_;
    long httpCode_ = 0;
};

}  // namespace keel::engine
