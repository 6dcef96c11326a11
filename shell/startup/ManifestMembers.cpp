#include "shell/startup/ManifestMembers.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace keel {
namespace {

using Json = nlohmann::json;

class MemberReader {
public:
    MemberReader(const std::vector<std::string_view>& names, std::map<std::string, RootMember, std::less<>>& out)
        : names_(names), out_(out) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool) { return Value(nullptr); }
    bool number_integer(int64_t) { return Value(nullptr); }
    bool number_unsigned(uint64_t) { return Value(nullptr); }
    bool number_float(double, const std::string&) { return Value(nullptr); }
    bool string(std::string& v) { return Value(&v); }
    bool binary(Json::binary_t&) { return Value(nullptr); }
    bool start_object(size_t) { return Open(); }
    bool end_object() { return --depth_, true; }
    bool start_array(size_t) { return Open(); }
    bool end_array() { return --depth_, true; }
    bool key(std::string& k) {
        if (depth_ == 1)
            wanted_ = std::find(names_.begin(), names_.end(), k) != names_.end() ? std::optional(k) : std::nullopt;
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool Open() {
        if (depth_ == 0 && opened_) return false;  // a second root value: not one object
        opened_ = true;
        Value(nullptr);
        ++depth_;
        return true;
    }
    bool Value(const std::string* text) {
        if (depth_ != 1 || !wanted_) return true;
        out_[*wanted_] = RootMember{text ? std::optional(*text) : std::nullopt};
        wanted_.reset();
        return true;
    }

    const std::vector<std::string_view>& names_;
    std::map<std::string, RootMember, std::less<>>& out_;
    int depth_ = 0;
    bool opened_ = false;
    std::optional<std::string> wanted_;
};

}  // namespace

std::map<std::string, RootMember, std::less<>> ReadRootMembers(std::string_view json,
                                                               const std::vector<std::string_view>& names) {
    std::map<std::string, RootMember, std::less<>> out;
    MemberReader reader(names, out);
    if (!Json::sax_parse(json, &reader)) out.clear();
    return out;
}

std::string WithRootMember(std::string_view json, std::string_view name, std::string_view value) {
    const size_t close = json.rfind('}');
    std::string out(json.substr(0, close == std::string_view::npos ? json.size() : close));
    const bool empty = out.find_last_not_of(" \t\r\n") == out.find('{');
    out += empty ? "" : ",";
    out += JsonString(name);
    out += ':';
    out += value;
    out += '}';
    return out;
}

std::string JsonString(std::string_view text) { return Json(std::string(text)).dump(); }

}  // namespace keel
