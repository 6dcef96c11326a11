/*
 * Runs a probe program in a child process once per input and compares the peak memory it prints.
 * The baselines run first and fill a table by kind, from which each case then takes its reference.
 * The expectations are non-fatal, so one failing input does not keep the later ones from running.
 */
#include "support/MemoryProbe.h"

#include <gtest/gtest.h>

#include <iostream>

#include "support/Command.h"

namespace keel::test {
namespace {

struct Probe {
    long peakKiB = -1;
    long loaded = -1;
};

Probe Run(const std::string& probe, const std::string& kind, const std::filesystem::path& input) {
    const CommandResult run =
        RunCommand(MeasuredChildEnvironment() + ShellQuote(probe) + " " + kind + " " + ShellQuote(input.string()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return {PrintedNumber(run.output, "peak resident KiB: "), PrintedNumber(run.output, "loaded: ")};
}

}  // namespace

void ExpectPeaksWithin(const std::string& probe, const std::map<std::string, std::filesystem::path>& baselines,
                       std::span<const MemoryProbeCase> cases, long allowedOverKiB) {
    std::map<std::string, long> baselinePeak;
    for (const auto& [kind, input] : baselines) {
        const Probe run = Run(probe, kind, input);
        EXPECT_EQ(run.loaded, 1) << kind;
        baselinePeak[kind] = run.peakKiB;
    }
    for (const MemoryProbeCase& c : cases) {
        const Probe run = Run(probe, c.kind, c.input);
        EXPECT_EQ(run.loaded, c.loaded) << c.what;
        // Each kind needs a baseline: operator[] would insert 0 for a missing one and count the
        // whole peak as growth. A peak of 51200 KiB against 40960 gives 10240, printed as +10 MB.
        const long over = run.peakKiB - baselinePeak[c.kind];
        std::cout << c.what << ": +" << over / 1024 << " MB over the smallest (" << run.peakKiB / 1024 << " MB)\n";
        EXPECT_LE(over, allowedOverKiB) << c.what << ": " << run.peakKiB << " KiB against " << baselinePeak[c.kind]
                                        << " KiB";
    }
}

}  // namespace keel::test
