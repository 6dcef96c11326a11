#pragma once
// UtilsExtend: downloads kept in memory by relative path, a form POST with callbacks, and a
// delayed call — each a routine for the caller to start (Component::StartRoutine or
// engine::Routines::Start). Main thread only.
//
// fileDataCache only grows: a second download under a path already cached fails (the routine
// ends with std::invalid_argument, logged by the routine runner) and the first bytes stay.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/web/WebForm.h"
#include "shell/core/FilesJson.h"

namespace keel::UtilsExtend {

std::map<std::string, std::vector<uint8_t>, std::less<>>& fileDataCache();

// GETs fullPath and caches the body under relativePath, whatever the request's outcome (a
// failed request stores the body it has, possibly empty). A body longer than kMaxDownloadBytes
// fails the request as it arrives (what came before the cap is what is stored).
inline constexpr uint64_t kMaxDownloadBytes = uint64_t{16} << 20;
engine::Routine DownlodFile(std::string relativePath, std::string fullPath);

// The cached bytes, or std::nullopt.
std::optional<std::vector<uint8_t>> GetFileData(std::string_view filePath);
// The cached bytes as UTF-8 text: the text itself for std::string, else decoded from JSON read
// over the cached bytes within kDataJsonLimits. Any failure, a missing entry or a limit included,
// gives std::nullopt without a log line.
std::optional<std::string> CachedText(std::string_view filePath);
// The cached bytes' JSON value within kDataJsonLimits, or std::nullopt (nothing logged).
std::optional<nlohmann::json> CachedJson(std::string_view filePath);
template <class T>
std::optional<T> GetFileData(std::string_view filePath) {
    if constexpr (std::is_same_v<T, std::string>) {
        return CachedText(filePath);
    } else {
        const std::optional<nlohmann::json> parsed = CachedJson(filePath);
        if (!parsed || parsed->is_null()) return std::nullopt;
        try {
            return DecodeValue<T>(*parsed);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
}

// POSTs the form that dataField fills to url, url-encoded. On an HTTP error status or a network
// error (the time-out included): errorCall with the request's error text, then that text is
// logged at error level; otherwise returnCall with the body. A missing dataField ends the routine
// with std::invalid_argument before anything is sent.
inline constexpr std::chrono::milliseconds kPostTimeout{10000};
engine::Routine PostRequest(std::string url, std::function<void(engine::WebForm&)> dataField,
                            std::function<void(const std::string&)> returnCall,
                            std::function<void(const std::string&)> errorCall,
                            std::chrono::milliseconds timeout = kPostTimeout);

// Something a routine can co_await: a Routine, or a wait (NextFrame, WaitForSeconds, WaitUntil…).
template <class T>
concept RoutineWait = std::is_same_v<T, engine::Routine> || std::is_same_v<T, engine::NextFrame> ||
    std::is_same_v<T, engine::WaitForSeconds> || std::is_same_v<T, engine::WaitForSecondsRealtime> ||
    std::is_same_v<T, engine::WaitUntil>;

// After sec seconds of scaled time (at once when sec <= 0), calls action; a result that is a
// routine or a wait is waited for, any other result (or none) takes one frame, then the routine
// ends.
template <class T>
engine::Routine Invoker(std::function<T()> action, float sec) {
    if (sec > 0) co_await engine::WaitForSeconds{sec};
    if constexpr (std::is_void_v<T>) {
        if (action) action();
        co_await engine::NextFrame{};
    } else if constexpr (RoutineWait<T>) {
        if (action) {
            co_await action();
        } else {
            co_await engine::NextFrame{};
        }
    } else {
        if (action) (void)action();
        co_await engine::NextFrame{};
    }
}

}  // namespace keel::UtilsExtend
