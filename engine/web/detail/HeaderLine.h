#pragma once
// One line of a response's header block, as the transfer thread receives it from libcurl: the
// status line that starts a response (a redirect or a 100 Continue starts another), a
// "name: value" field, or the empty line that ends the block. Both sides of a field are trimmed
// of ASCII white space; anything else is of no interest.
#include <string_view>

namespace keel::engine::detail {

struct HeaderLine {
    enum class Kind { Status, Field, End, Other };
    Kind kind = Kind::Other;
    std::string_view name;   // the trimmed status line for Status, the field name for Field
    std::string_view value;  // the field's value
};

HeaderLine ParseHeaderLine(std::string_view line);

}  // namespace keel::engine::detail
