#pragma once
// Fields of a form POST, sent url-encoded (application/x-www-form-urlencoded) in the order added.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keel::engine {

class WebForm {
public:
    void AddField(std::string_view name, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    // "a=1&b=x%20y": names and values percent-encoded, every byte but A-Z a-z 0-9 - . _ ~.
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-encodes every byte of text outside the unreserved set and outside keep.
std::string PercentEncode(std::string_view text, std::string_view keep = {});

}  // namespace keel::engine
