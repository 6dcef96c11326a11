#pragma once
// Reads chosen members of a manifest's root object without building a document: the members the
// update engine checks beside the manifest reader (the expiry, the embedded content key list).
// Every other value is passed over unread, so a large manifest costs no more than its parse.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keel {

struct RootMember {
    // The member's text when its value is a JSON string; none for any other value.
    std::optional<std::string> text;
};

// The named members the root object holds (a name it lacks is absent from the map); an empty
// map for a text that is not a JSON object.
std::map<std::string, RootMember, std::less<>> ReadRootMembers(std::string_view json,
                                                               const std::vector<std::string_view>& names);

// The text with `"name":value` added as the root object's last member (value is JSON text).
std::string WithRootMember(std::string_view json, std::string_view name, std::string_view value);

// The text as a JSON string literal.
std::string JsonString(std::string_view text);

}  // namespace keel
