#pragma once
// Captures every log line while alive and silences the console, so tests can assert exact lines.
#include <memory>

#include "engine/core/Log.h"

namespace keel::test {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<engine::CaptureSink>()) {
        engine::Log::SetConsoleEnabled(false);
        engine::Log::AddSink(sink_);
    }
    ~LogCapture() {
        engine::Log::RemoveSink(sink_);
        engine::Log::SetConsoleEnabled(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    engine::CaptureSink& operator*() const { return *sink_; }
    engine::CaptureSink* operator->() const { return sink_.get(); }

private:
    std::shared_ptr<engine::CaptureSink> sink_;
};

}  // namespace keel::test
