#pragma once
// The logging facade of the logic module: the engine's three levels behind one switch. Each call
// writes one line per value, in argument order, each value in its text form (see ValueText.h),
// and nothing at all while show is false.
#include <atomic>

#include "engine/core/Log.h"
#include "shell/frame/ValueText.h"

namespace keel {

class Log {
public:
    // The logic module's switch, read and written by name from any thread (hence atomic).
    static inline std::atomic<bool> show{true};

    template <typename... Values>
    static void Errors(const Values&... values) {
        Write(engine::LogLevel::Error, values...);
    }
    template <typename T, typename... Values>
    static void Error(const T& val, const Values&... values) {
        Write(engine::LogLevel::Error, val, values...);
    }
    template <typename... Values>
    static void Debugs(const Values&... values) {
        Write(engine::LogLevel::Info, values...);
    }
    template <typename T, typename... Values>
    static void Debug(const T& val, const Values&... values) {
        Write(engine::LogLevel::Info, val, values...);
    }
    template <typename... Values>
    static void Warnings(const Values&... values) {
        Write(engine::LogLevel::Warning, values...);
    }
    template <typename T, typename... Values>
    static void Warning(const T& val, const Values&... values) {
        Write(engine::LogLevel::Warning, val, values...);
    }

private:
    template <typename... Values>
    static void Write([[maybe_unused]] engine::LogLevel level, const Values&... values) {
        if (!show) return;
        (engine::Log::Write(level, ValueText(values)), ...);
    }
};

}  // namespace keel
