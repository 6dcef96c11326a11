#pragma once
// The memory tests of outside input: a small probe program reads one input the way the player
// does, in a child process, and prints "loaded: N" and "peak resident KiB: N" (PeakResident.h).
// Each case's peak is compared with that of the same kind of input at its smallest.
#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace keel::test {

struct MemoryProbeCase {
    const char* what;
    const char* kind;  // the probe's first argument
    std::filesystem::path input;
    long loaded;  // what the probe must report it got out of the input
};

// Runs `probe KIND PATH` (AddressSanitizer's quarantine off, MeasuredChildEnvironment) for every
// baseline (each must load 1), then for every case: it must exit 0, load what the case says and
// peak at most allowedOverKiB above the baseline of its kind. Prints each case's figures.
void ExpectPeaksWithin(const std::string& probe, const std::map<std::string, std::filesystem::path>& baselines,
                       std::span<const MemoryProbeCase> cases, long allowedOverKiB);

}  // namespace keel::test
