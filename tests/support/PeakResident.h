#pragma once
// For the small probe programs the memory tests start: the peak resident memory of this process
// alone (the kernel's VmHWM, in KiB; a count of the parent is not carried over, as it is in the
// rusage figures of a child), or -1.
#include <fstream>
#include <string>

namespace keel::test {

inline long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

}  // namespace keel::test
