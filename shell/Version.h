#pragma once
#include <string_view>

namespace keel {

// The shell's version, as built.
std::string_view ShellVersion();

}  // namespace keel
