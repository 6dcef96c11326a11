# Script mode: writes OUTPUT, a C++ source that defines SYMBOL as a view of INPUT's bytes.
file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
# CMake regular expressions have no {n} quantifier: spell out 24 items for one row.
string(REPEAT "[^,]*," 24 _row)
string(REGEX REPLACE "(${_row})" "\\1\n    " _body "${_bytes}")
string(REGEX MATCH "^(.*)::([^:]+)$" _qualified "${SYMBOL}")
if(_qualified)
  set(_ns_open "namespace ${CMAKE_MATCH_1} {")
  set(_ns_close "}")
  set(_name ${CMAKE_MATCH_2})
else()
  set(_ns_open "")
  set(_ns_close "")
  set(_name ${SYMBOL})
endif()
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.
#include <string_view>
${_ns_open}
namespace {
const char kBytes[${_size} + 1] = {
    ${_body}
    '\\0'};
}  // namespace
extern const std::string_view ${_name};
const std::string_view ${_name}{kBytes, ${_size}};
${_ns_close}
")
