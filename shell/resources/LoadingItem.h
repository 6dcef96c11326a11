#pragma once
// Progress record of a loading queue. One record is made per run of the queue's handling
// routine and passed, updated in place, to every progress report of that run.
#include <cstdint>

namespace keel {

class LoadingItem {
public:
    // Items finished so far; during a progress report, the 0-based position of the item just finished.
    int32_t Index = 0;
    // Items queued when handling began.
    int32_t Length = 0;
    // Weight of the item just finished (0 when it has no weight function).
    int64_t Rate = 0;
    // Sum of the weights of the items queued when handling began.
    int64_t TotalRate = 0;
};

}  // namespace keel
