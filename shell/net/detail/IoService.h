#pragma once
// The network clients' I/O service: a small pool of I/O threads, each running an io_context of
// its own. Connect completions and receive chains run there, never on the main thread. A
// connection is given one context when it is made and stays on that thread for its life, so its
// receive buffer and cipher state stay in one core's cache and no completion wakes another thread
// to take it over. Internal to the shell (it exposes Asio).
// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include <asio/io_context.hpp>

namespace keel::detail {

class IoService {
public:
    // A running context for a new connection, the threads' contexts taken in turn; starts the
    // I/O threads on first use (or after Shutdown).
    static asio::io_context& Context();
    // Stops the contexts and joins the I/O threads. Pending handlers are dropped; clients must
    // have been closed first. Called at process exit as well.
    static void Shutdown();
};

}  // namespace keel::detail
