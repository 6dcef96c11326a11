/*
 * Passes each log line to the console sink, if enabled, and then to the added sinks in the order
 * they were added. One registry mutex guards the list and the console switch and is held during
 * delivery, so lines from several threads reach every sink in the same order. The sinks format for
 * a terminal, append to a file or store the lines.
 */
#include "engine/core/Log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace keel::engine {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::shared_ptr<LogSink> console = std::make_shared<ConsoleSink>();
    bool consoleEnabled = true;
};

Registry& Sinks() {
    static Registry registry;
    return registry;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Error:
            return "ERROR";
    }
    return "INFO";
}

void Log::Write(LogLevel level, std::string_view line) {
    Registry& r = Sinks();
    // Held while the sinks run, so a sink must not log or add and remove sinks from its Write: the
    // mutex is not recursive.
    std::lock_guard lock(r.mutex);
    if (r.consoleEnabled) r.console->Write(level, line);
    for (auto& sink : r.sinks) sink->Write(level, line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    Registry& r = Sinks();
    std::lock_guard lock(r.mutex);
    // The sink must not be null, as Write calls it unchecked. One added twice gets each line
    // twice.
    r.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    Registry& r = Sinks();
    std::lock_guard lock(r.mutex);
    // Compares pointers and removes every entry of this sink; an unknown sink changes nothing.
    std::erase(r.sinks, sink);
}

void Log::SetConsoleEnabled(bool enabled) {
    Registry& r = Sinks();
    std::lock_guard lock(r.mutex);
    r.consoleEnabled = enabled;
}

// Asked once, at construction; redirecting stderr later does not change the colouring.
ConsoleSink::ConsoleSink() : colour_(isatty(STDERR_FILENO) != 0) {}

void ConsoleSink::Write(LogLevel level, std::string_view line) {
    const char* colour = level == LogLevel::Error ? "\033[31m" : level == LogLevel::Warning ? "\033[33m" : "";
    const bool paint = colour_ && level != LogLevel::Info;
    // A string_view need not end in a zero byte, so lengths are passed with the text. On a
    // terminal an error "disk full" prints as "[ERROR] disk full" in red, then the colour is
    // reset.
    std::fprintf(stderr, "%s[%.*s] %.*s%s\n", paint ? colour : "", static_cast<int>(LogLevelName(level).size()),
                 LogLevelName(level).data(), static_cast<int>(line.size()), line.data(), paint ? "\033[0m" : "");
}

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileSink::~FileSink() {
    if (file_ != nullptr) std::fclose(file_);
}

void FileSink::Write(LogLevel level, std::string_view line) {
    // The open failed, so lines are dropped silently; IsOpen tells the caller.
    if (file_ == nullptr) return;
    std::fprintf(file_, "%.*s %.*s\n", static_cast<int>(LogLevelName(level).size()), LogLevelName(level).data(),
                 static_cast<int>(line.size()), line.data());
    std::fflush(file_);
}

void CaptureSink::Write(LogLevel level, std::string_view line) {
    // The sink needs its own mutex because its readers do not take the registry's.
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(line)});
}

std::vector<LogEntry> CaptureSink::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CaptureSink::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& e : entries_) lines.push_back(e.line);
    return lines;
}

std::vector<std::string> CaptureSink::Lines(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& e : entries_)
        if (e.level == level) lines.push_back(e.line);
    return lines;
}

bool CaptureSink::Contains(std::string_view line) const { return Count(line) > 0; }

size_t CaptureSink::Count(std::string_view line) const {
    std::lock_guard lock(mutex_);
    // Whole lines are compared: "disk" does not count "disk full".
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.line == line; }));
}

void CaptureSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace keel::engine
