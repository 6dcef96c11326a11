#pragma once
// The network clients' I/O service: one io_context shared by every TCP client, run by a small
// pool of I/O threads. Connect completions and receive chains run there, never on the main
// thread. Internal to the shell (it exposes Asio).
// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include <asio/io_context.hpp>

namespace keel::detail {

class IoService {
public:
    // The running context; starts the I/O threads on first use (or after Shutdown).
    static asio::io_context& Context();
    // Stops the context and joins the I/O threads. Pending handlers are dropped; clients must
    // have been closed first. Called at process exit as well.
    static void Shutdown();
};

}  // namespace keel::detail
