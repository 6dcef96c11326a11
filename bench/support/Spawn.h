#pragma once
// Starts a program (found on PATH when the name has no slash) for benchmarks that compare with a
// command-line tool or need a server process; stdoutFd, when not -1, becomes its standard output.
#include <sys/types.h>

#include <string>
#include <vector>

namespace keel::bench {

// Throws std::runtime_error when the program cannot be started.
pid_t Spawn(std::vector<std::string> args, int stdoutFd = -1);

}  // namespace keel::bench
