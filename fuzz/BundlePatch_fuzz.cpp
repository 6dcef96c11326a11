// The bundle patch reader fed hostile patches against a fixed base, in pieces the input chooses:
// it either gives a result of at most the listed size or refuses, never more, and the pieces it
// hands on add up to what it says it produced. A real patch of the base seeds the corpus.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/assets/BundlePatch.h"

namespace {

const std::vector<uint8_t>& Base() {
    static const std::vector<uint8_t> base = [] {
        std::vector<uint8_t> bytes(65536);
        uint32_t x = 12345;
        for (auto& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
        return bytes;
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint64_t maxResult = input.ConsumeIntegralInRange<uint64_t>(0, 1 << 20);
    keel::engine::BundlePatchReader reader(Base(), maxResult);
    uint64_t handed = 0;
    const keel::engine::BundlePatchReader::Sink sink = [&handed](std::span<const uint8_t> bytes) {
        handed += bytes.size();
        return true;
    };
    bool ok = true;
    while (ok && input.remaining_bytes() > 0) {
        const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 4096);
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(piece);
        ok = reader.Feed(bytes, sink);
    }
    if (ok) ok = reader.Finish(sink);
    if (handed != reader.Produced() || reader.Produced() > maxResult) std::abort();
    if (!ok && reader.Error().empty()) std::abort();
    return 0;
}
