#pragma once
// What a resumed transfer reads from a response's headers: where a 206 answer's Content-Range
// starts ("bytes 100-199/200" starts at 100), and the validator a later If-Range can name, the
// ETag when it is a strong one, otherwise Last-Modified, otherwise none (empty).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keel::engine::detail {

std::optional<uint64_t> ContentRangeStart(std::string_view contentRange);

std::string ResumeValidator(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace keel::engine::detail
