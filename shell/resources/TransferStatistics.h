#pragma once
// The process-wide transfer statistics of the bundle loads, kept below both their writers and
// their readers: the hash-versioned bundle load (AssetBundleLoader) measures the transfer in
// progress, the update engine's remote source sets the size of the bundle it fetches, and the
// start-up driver's speed label reads all three. The update engine's class names them as its own
// statics (AssetBundleUpdate::downloadSpeed and the others refer to these), which is where the
// logic module reads them.
//
// All three are 0 at start and are written and read on the main thread only.
#include <cstdint>

namespace keel {

struct TransferStatistics {
    // Bytes per second of the bundle transfer in progress, as last measured; never reset, so it
    // keeps the last measured value between transfers. Written by the hash-versioned bundle load.
    static inline int64_t downloadSpeed = 0;
    // Size of the bundle the remote source is fetching now; 0 until the remote source begins,
    // never reset afterwards. Written by the update engine's remote source.
    static inline int64_t curDataSize = 0;
    // Bytes received so far by the hash-versioned bundle request in progress; 0 when one starts.
    // Written by the hash-versioned bundle load.
    static inline int64_t downloadSize = 0;

    // All three back to 0 (tests, and a process that runs a second update from scratch).
    static void Reset() { downloadSpeed = curDataSize = downloadSize = 0; }
};

}  // namespace keel
