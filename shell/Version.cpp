/*
 * Returns the shell's version as a view of a string literal.
 */
#include "shell/Version.h"

namespace keel {

std::string_view ShellVersion() { return "0.1.0"; }

}  // namespace keel
