#pragma once
// The network layer's I/O service: one io_context shared by every TCP client, run by a small
// pool of I/O threads. Connect completions and receive chains run there, never on the main
// thread. Internal to the shell (it exposes Asio).
#include <asio/io_context.hpp>

#include "shell/net/TcpNetAsio.h"  // first

namespace keel {

class TcpNetIo {
public:
    // The running context; starts the I/O threads on first use (or after Shutdown).
    static asio::io_context& Context();
    // Stops the context and joins the I/O threads. Pending handlers are dropped; clients must
    // have been closed first. Called at process exit as well.
    static void Shutdown();
};

}  // namespace keel
