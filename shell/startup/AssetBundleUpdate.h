#pragma once
// The update engine. Its transfer statistics are process-wide: the hash-versioned bundle load
// writes the speed and the received count, the remote source the size of the bundle it fetches,
// and the start-up driver shows them. Main thread only.
#include <cstdint>

namespace keel {

class AssetBundleUpdate {
public:
    // Bytes per second of the bundle transfer in progress, as last measured (never reset).
    static inline int64_t downloadSpeed = 0;
    // Size of the bundle the remote source is fetching now.
    static inline int64_t curDataSize = 0;
    // Bytes received so far by the hash-versioned bundle request in progress.
    static inline int64_t downloadSize = 0;
};

}  // namespace keel
