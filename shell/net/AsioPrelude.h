#pragma once
// Included first, before any other header, by every source file that uses Asio and links the
// shell (the shell's own, the sample game server, benchmarks), so that all of them agree.
//
// GCC's ThreadSanitizer cannot instrument the standalone memory fences inside Asio's handler
// invocation and warns about each one; the ordering Asio relies on comes from its scheduler's
// mutexes, which ThreadSanitizer does see, so the warning is silenced for these files only.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif
// A standard header before Asio: Asio's configuration reads libstdc++'s feature macros, and every
// translation unit must see the same ones (aligned allocation), or Asio's inline allocation
// functions disagree between units.
#include <cstdlib>
