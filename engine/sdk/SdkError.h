#pragma once
// A failure reported by a platform SDK: its kind (the SDK's error class), its message and the
// SDK's trace. FullText() is all three, the way the SDK would print it.
#include <stdexcept>
#include <string>
#include <utility>

namespace keel::engine {

class SdkError : public std::runtime_error {
public:
    SdkError(std::string kind, const std::string& message, std::string trace)
        : std::runtime_error(message), kind_(std::move(kind)), trace_(std::move(trace)) {}

    const std::string& Kind() const { return kind_; }
    const std::string& Trace() const { return trace_; }
    std::string FullText() const { return kind_ + ": " + what() + (trace_.empty() ? "" : "\n" + trace_); }

private:
    std::string kind_;
    std::string trace_;
};

}  // namespace keel::engine
