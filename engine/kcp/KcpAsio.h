#pragma once
// Included first by the KCP sources that use Asio, before any other header, so that every
// translation unit configures Asio alike: a standard header first (Asio reads libstdc++'s feature
// macros), and GCC's ThreadSanitizer warning about Asio's standalone fences silenced (the ordering
// Asio relies on comes from its scheduler's mutexes, which ThreadSanitizer does see).
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <cstdlib>
