// The bounded JSON reader against the library's own parser, on hostile text. The first two bytes
// choose a depth and a value limit; the rest is the text. Whatever the limits, a read that
// succeeds gives the tree the library's parser gives, and a syntax error is one for both; with no
// limit in reach the two agree on every text. Every opening the watcher sees is closed again on
// success. A disagreement aborts.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/core/BoundedJson.h"

namespace {

using namespace keel::engine;

struct Balance final : JsonWatcher {
    long open = 0;
    bool Open(bool /*isObject*/, const std::string* /*key*/) override {
        ++open;
        return true;
    }
    void Close() override { --open; }
};

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const JsonLimits tight{size, 1 + (data[0] & 15), 1 + size_t{data[1]} * 4};
    const JsonLimits open{size, 1 << 20, size + 1};

    const auto reference = nlohmann::json::parse(text, nullptr, false);
    Balance balance;
    const JsonRead bounded = ReadJson(text, tight, &balance);
    if (bounded) {
        Require(!reference.is_discarded() && bounded.value == reference);
        Require(balance.open == 0);
    }
    if (bounded.fault == JsonFault::NotJson) Require(reference.is_discarded());

    const JsonRead unbounded = ReadJson(text, open);
    Require(static_cast<bool>(unbounded) == !reference.is_discarded());
    if (unbounded) Require(unbounded.value == reference);

    const OrderedJsonRead ordered = ReadOrderedJson(text, open);
    Require(static_cast<bool>(ordered) == static_cast<bool>(unbounded));
    if (ordered) Require(ordered.value.dump() == nlohmann::ordered_json::parse(text).dump());
    return 0;
}
