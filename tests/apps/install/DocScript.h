#pragma once
// The shell commands a page of docs/ shows under one heading: its sh blocks, joined in order. The
// tests run them literally, so the page cannot drift from what works.
#include <string>

namespace keel::test {

std::string ShellBlocksAfter(const std::string& markdown, const std::string& heading);

}  // namespace keel::test
