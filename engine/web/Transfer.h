#pragma once
// One transfer's state, shared between its WebRequest (main thread) and the transfer thread.
// The request fields are fixed before the transfer is handed over. The transfer thread writes
// the outcome fields and then publishes `done` with release order; the main thread reads them
// only after it has seen `done` with acquire order. `received` may be read at any time.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/Status.h"

namespace keel::engine {

enum class WebMethod { Get, Head, Post };

// How a request ended. A data error (a body that failed its check or could not be stored) is
// reported as a network error too, so that callers testing only the two error flags never
// take it for success.
enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

struct Transfer {
    // Request, fixed before hand-over.
    std::string url;
    WebMethod method = WebMethod::Get;
    std::string postBody;
    std::chrono::milliseconds timeout{0};
    bool hashBody = false;

    // Outcome, written by the transfer thread before `done`.
    WebRequestResult result = WebRequestResult::InProgress;
    Status status;  // the cause and text of a failure
    long responseCode = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
    std::array<uint8_t, 16> bodyHash{};

    std::atomic<uint64_t> received{0};
    std::atomic<bool> done{false};
};

}  // namespace keel::engine
