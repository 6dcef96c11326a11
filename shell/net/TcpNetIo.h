#pragma once
// The network layer's I/O service: one io_context shared by every TCP client, run by a small
// pool of I/O threads. Connect completions and receive chains run there, never on the main
// thread. Internal to the shell (it exposes Asio).
// clang-format off
// A standard header first: Asio's configuration reads libstdc++'s feature macros, and every
// translation unit must see the same ones (aligned allocation), or Asio's inline allocator
// functions disagree between units.
#include <cstdlib>
#include <asio/io_context.hpp>
// clang-format on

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
