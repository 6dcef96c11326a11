#pragma once
// JSON from outside, read with its limits applied while it is parsed: the text's size before the
// parser starts, the nesting depth and the number of values as the tree grows. The parser stops
// at the first value past a limit, so hostile text costs at most what the limits allow, never
// what the whole text would have built. A JsonWatcher sees every object and array as it opens and
// may stop the read on its own terms (a template's scene-object count, say).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace keel::engine {

struct JsonLimits {
    size_t maxBytes = size_t{4} << 20;  // of the text
    int maxDepth = 64;                  // levels of objects and arrays, the outermost being 1
    size_t maxValues = 200000;          // values of every kind, and member names
};

enum class JsonFault {
    None,
    TooLarge,       // the text (or file) is longer than maxBytes
    TooDeep,        // nested deeper than maxDepth
    TooManyValues,  // more than maxValues
    NotJson,        // a syntax error, or a number out of range
    Stopped,        // the watcher stopped the read
    Unreadable,     // the file cannot be opened or read
};

class JsonWatcher {
public:
    virtual ~JsonWatcher() = default;
    // An object or array opens as the value of member `key` of an object (key is null for an item
    // of an array and for the outermost value). Returning false stops the read (JsonFault::Stopped).
    virtual bool Open(bool isObject, const std::string* key) = 0;
    // The innermost open object or array closes.
    virtual void Close() {}
};

template <class Json>
struct BasicJsonRead {
    Json value;  // the whole value when fault is None, otherwise null
    JsonFault fault = JsonFault::None;
    // What went wrong, to follow the name of what was read: "is not valid JSON (…)", "is larger
    // than 4194304 bytes", "is nested more than 64 levels deep", "has more than 200000 values".
    std::string detail;
    explicit operator bool() const { return fault == JsonFault::None; }
};

using JsonRead = BasicJsonRead<nlohmann::json>;
using OrderedJsonRead = BasicJsonRead<nlohmann::ordered_json>;

JsonRead ReadJson(std::string_view text, const JsonLimits& limits = {}, JsonWatcher* watcher = nullptr);
JsonRead ReadJson(std::span<const uint8_t> bytes, const JsonLimits& limits = {}, JsonWatcher* watcher = nullptr);
OrderedJsonRead ReadOrderedJson(std::string_view text, const JsonLimits& limits = {}, JsonWatcher* watcher = nullptr);

// A file read to at most limits.maxBytes (one byte more tells it is too large), then parsed.
JsonRead ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits = {});
OrderedJsonRead ReadOrderedJsonFile(const std::filesystem::path& path, const JsonLimits& limits = {});

}  // namespace keel::engine
