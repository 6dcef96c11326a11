#include "shell/startup/ManifestMembers.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace keel {
namespace {

using Json = nlohmann::json;

// A structural scan of the root object: member names and string values are found by their
// quotes, and every other value is stepped over by its brackets, without tokenising what lies
// inside (a full parse of a large manifest costs several times as much). A wanted string value
// is decoded by the JSON parser. The text is the signed manifest, which the manifest reader then
// reads in full; a text this scan cannot follow gives no members.
class Scan {
public:
    explicit Scan(std::string_view text) : text_(text) {}

    bool Members(const std::vector<std::string_view>& names, std::map<std::string, RootMember, std::less<>>& out) {
        if (!Skip() || text_[at_] != '{') return false;
        ++at_;
        if (Skip() && text_[at_] == '}') return true;
        while (true) {
            if (!Skip() || text_[at_] != '"') return false;
            const size_t keyStart = at_;
            if (!StringEnd()) return false;
            const std::string_view key = text_.substr(keyStart + 1, at_ - keyStart - 2);
            if (!Skip() || text_[at_] != ':') return false;
            ++at_;
            if (!Skip()) return false;
            const size_t valueStart = at_;
            const bool isString = text_[at_] == '"';
            if (!Value()) return false;
            if (std::find(names.begin(), names.end(), key) != names.end()) {
                RootMember member;
                if (isString) {
                    const Json decoded = Json::parse(text_.substr(valueStart, at_ - valueStart), nullptr, false);
                    if (!decoded.is_string()) return false;
                    member.text = decoded.get<std::string>();
                }
                out[std::string(key)] = std::move(member);
            }
            if (!Skip()) return false;
            if (text_[at_] == '}') return true;
            if (text_[at_] != ',') return false;
            ++at_;
        }
    }

private:
    // Past white space; false at the end of the text.
    bool Skip() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
        return at_ < text_.size();
    }
    // From an opening quote to just past its closing quote.
    bool StringEnd() {
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] == '\\')
                ++at_;
            else if (text_[at_] == '"')
                return ++at_, true;
        }
        return false;
    }
    // Past one value: a string, a bracketed value with all it holds, or a scalar.
    bool Value() {
        if (text_[at_] == '"') return StringEnd();
        if (text_[at_] != '{' && text_[at_] != '[') {
            while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ' &&
                   text_[at_] != '\n' && text_[at_] != '\r' && text_[at_] != '\t')
                ++at_;
            return at_ < text_.size();
        }
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                if (!StringEnd()) return false;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++at_;
            if (depth == 0) return true;
        }
        return false;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::map<std::string, RootMember, std::less<>> ReadRootMembers(std::string_view json,
                                                               const std::vector<std::string_view>& names) {
    std::map<std::string, RootMember, std::less<>> out;
    if (!Scan(json).Members(names, out)) out.clear();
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
