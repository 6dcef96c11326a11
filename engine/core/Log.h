#pragma once
// The engine's log: three levels, any number of sinks. Thread-safe: network and transfer threads
// log too. Tests assert exact lines through CaptureSink (see tests/support/LogCapture.h).
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace keel::engine {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;
};

class Log {
public:
    static void Info(std::string_view line) { Write(LogLevel::Info, line); }
    static void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    static void Error(std::string_view line) { Write(LogLevel::Error, line); }
    static void Write(LogLevel level, std::string_view line);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // The console sink is installed at start-up; tests and front-ends may silence it.
    static void SetConsoleEnabled(bool enabled);
};

// Writes to stderr, coloured by level when stderr is a terminal.
class ConsoleSink final : public LogSink {
public:
    ConsoleSink();
    void Write(LogLevel level, std::string_view line) override;

private:
    bool colour_;
};

// Appends "LEVEL line" to a file, flushed per line.
class FileSink final : public LogSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    void Write(LogLevel level, std::string_view line) override;
    bool IsOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_;
};

struct LogEntry {
    LogLevel level;
    std::string line;
    bool operator==(const LogEntry&) const = default;
};

// Keeps every line in memory.
class CaptureSink final : public LogSink {
public:
    void Write(LogLevel level, std::string_view line) override;
    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Lines() const;
    std::vector<std::string> Lines(LogLevel level) const;
    bool Contains(std::string_view line) const;
    size_t Count(std::string_view line) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace keel::engine
