/*
 * Parses JSON into a tree while holding it to limits on bytes, depth and number of values, and
 * reports failure as a fault with a message instead of throwing for bad text. Text over the byte
 * limit is refused before parsing. Otherwise the parser sends events to a builder, which counts,
 * places each value and tells an optional watcher about objects and arrays as they open and close.
 * The first handler to return false ends the parse, and Result then hands out either the finished
 * tree or the fault. The file variants load a bounded amount of text and go the same way.
 */
#include "engine/core/BoundedJson.h"

#include <fmt/format.h>

#include <fstream>
#include <utility>
#include <vector>

namespace keel::engine {
namespace {

// Builds the tree from the parser's events, as nlohmann's own DOM builder does, counting values
// and levels as they arrive; a handler that returns false ends the parse there.
template <class Json>
class BoundedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    // The limits are held by reference and have to outlive the builder.
    BoundedBuilder(const JsonLimits& limits, JsonWatcher* watcher) : limits_(limits), watcher_(watcher) {}

    bool null() { return Add(nullptr) != nullptr; }
    bool boolean(bool value) { return Add(value) != nullptr; }
    bool number_integer(number_integer_t value) { return Add(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return Add(value) != nullptr; }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Add(value) != nullptr; }
    bool string(string_t& value) { return Add(std::move(value)) != nullptr; }
    bool binary(binary_t& value) { return Add(Json::binary(std::move(value))) != nullptr; }

    bool start_object(size_t /*size*/) { return Open(nlohmann::detail::value_t::object); }
    bool key(string_t& name) {
        if (!Count()) return false;
        key_ = name;
        // The member is created as null, and the value that follows is written through slot_. A
        // repeated name finds the existing member, so the last value wins: {"a":1,"a":2} gives 2.
        slot_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(size_t /*size*/) { return Open(nlohmann::detail::value_t::array); }
    bool end_array() { return Close(); }

    bool parse_error(size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& error) {
        // A fault recorded earlier is kept, since it says more exactly why the parse stopped.
        if (fault_ == JsonFault::None) Fail(JsonFault::NotJson, fmt::format("is not valid JSON ({})", error.what()));
        return false;
    }

    // Moves the tree or the message out, so it can be called only once, on a builder that is done
    // with. On a fault the tree returned is a fresh null value, never a half-built one.
    BasicJsonRead<Json> Result(bool parsed) && {
        if (!parsed && fault_ == JsonFault::None) Fail(JsonFault::NotJson, "is not valid JSON");
        if (fault_ != JsonFault::None) return {Json(), fault_, std::move(detail_)};
        return {std::move(root_), JsonFault::None, {}};
    }

private:
    // Places a new value where the parser is (the top, the next item, or the member just named).
    template <class Value>
    Json* Add(Value&& value) {
        // Counted before it is placed, so a value over the limit never enters the tree.
        if (!Count()) return nullptr;
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(Json(std::forward<Value>(value)));
            return &parent.back();
        }
        *slot_ = Json(std::forward<Value>(value));
        // A member's value comes straight after its name, before anything else can be added to the
        // object, so slot_ still points at the right place.
        return slot_;
    }

    bool Open(nlohmann::detail::value_t type) {
        // The check comes before the new level is added: with maxDepth 2, [[1]] passes, while the
        // third bracket of [[[1]]] finds two levels open and fails.
        if (static_cast<int>(open_.size()) >= limits_.maxDepth) {
            Fail(JsonFault::TooDeep, fmt::format("is nested more than {} levels deep", limits_.maxDepth));
            return false;
        }
        const bool inObject = !open_.empty() && open_.back()->is_object();
        // Built from the bare type, this is an empty object or array, filled by the events that
        // follow.
        Json* opened = Add(type);
        if (opened == nullptr) return false;
        // The watcher gets the member name only when the parent is an object; for array items and
        // the top value it gets null. A container it refuses is not pushed, so no Close follows
        // for it.
        if (watcher_ != nullptr &&
            !watcher_->Open(type == nlohmann::detail::value_t::object, inObject ? &key_ : nullptr)) {
            Fail(JsonFault::Stopped, "was refused while it was read");
            return false;
        }
        open_.push_back(opened);
        return true;
    }

    // A member costs about what a value does (a map node and its name), so names count as well.
    bool Count() {
        // For example, {"a":[1,2]} counts 5: the object, the name, the array and two numbers.
        if (++values_ <= limits_.maxValues) return true;
        Fail(JsonFault::TooManyValues, fmt::format("has more than {} values", limits_.maxValues));
        return false;
    }

    bool Close() {
        // The parser reports an end only for a container whose start was accepted, so the list is
        // not empty here.
        open_.pop_back();
        if (watcher_ != nullptr) watcher_->Close();
        return true;
    }

    void Fail(JsonFault fault, std::string detail) {
        fault_ = fault;
        detail_ = std::move(detail);
    }

    const JsonLimits& limits_;
    JsonWatcher* watcher_;
    Json root_;
    // These pointers stay valid because only the innermost container grows; an outer one gets its
    // next item after the inner ones have closed.
    std::vector<Json*> open_;  // the objects and arrays not yet closed, outermost first
    Json* slot_ = nullptr;     // the member whose name came last
    string_t key_;
    size_t values_ = 0;
    JsonFault fault_ = JsonFault::None;
    std::string detail_;
};

std::string TooLarge(const JsonLimits& limits) { return fmt::format("is larger than {} bytes", limits.maxBytes); }

template <class Json>
BasicJsonRead<Json> Read(std::string_view text, const JsonLimits& limits, JsonWatcher* watcher) {
    if (text.size() > limits.maxBytes) return {Json(), JsonFault::TooLarge, TooLarge(limits)};
    BoundedBuilder<Json> builder(limits, watcher);
    // The two flags make the parser demand that the whole text is one JSON value, so anything but
    // white space after it is an error, and make it reject comments.
    const bool parsed = Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true, false);
    return std::move(builder).Result(parsed);
}

template <class Json>
BasicJsonRead<Json> ReadFile(const std::filesystem::path& path, const JsonLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {Json(), JsonFault::Unreadable, "cannot be read"};
    // In pieces, up to one byte past the limit: a file that grows, or one that is not a regular
    // file, cannot make the read take more.
    std::string text;
    char piece[64 * 1024];
    // The last piece is usually short, which sets the stream's fail state, yet gcount still tells
    // how many bytes came. The next read then gets none and ends the loop.
    while (text.size() <= limits.maxBytes && in.read(piece, sizeof piece).gcount() > 0)
        text.append(piece, static_cast<size_t>(in.gcount()));
    // Reaching the end of the file sets other flags; bad() is set only when the reading itself
    // failed, so a partial text is not parsed as if it were complete.
    if (in.bad()) return {Json(), JsonFault::Unreadable, "cannot be read"};
    return Read<Json>(text, limits, nullptr);
}

}  // namespace

JsonRead ReadJson(std::string_view text, const JsonLimits& limits, JsonWatcher* watcher) {
    return Read<nlohmann::json>(text, limits, watcher);
}

JsonRead ReadJson(std::span<const uint8_t> bytes, const JsonLimits& limits, JsonWatcher* watcher) {
    // The bytes are viewed as characters in place, without a copy.
    return Read<nlohmann::json>({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, limits, watcher);
}

// The ordered tree keeps members in the order they first appear in the text, where the plain one
// sorts them by name.
OrderedJsonRead ReadOrderedJson(std::string_view text, const JsonLimits& limits, JsonWatcher* watcher) {
    return Read<nlohmann::ordered_json>(text, limits, watcher);
}

JsonRead ReadJsonFile(const std::filesystem::path& path, const JsonLimits& limits) {
    return ReadFile<nlohmann::json>(path, limits);
}

OrderedJsonRead ReadOrderedJsonFile(const std::filesystem::path& path, const JsonLimits& limits) {
    return ReadFile<nlohmann::ordered_json>(path, limits);
}

}  // namespace keel::engine
