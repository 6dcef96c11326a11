// keel-kcp-sample: the stand-alone KCP demonstration (see Sample.h). Run it against
// `keel-gameserver --kcp 4444 --raw-echo`.
#include <CLI/CLI.hpp>
#include <chrono>
#include <exception>
#include <iostream>

#include "apps/common/CommandLine.h"
#include "apps/keel-kcp-sample/Sample.h"

// Binds the command line to the fields of a sample and runs it, handing its result back as the
// exit code. An option left out keeps the value its variable was initialised with, and the timeout
// goes through a separate double so that fractions of a second can be given. An exception from the
// run, such as a host that does not resolve, is printed and ends with 1.
int main(int argc, char** argv) {
    CLI::App app{"KCP demonstration: 500 blocks of 1,500 zero bytes to an echo endpoint"};
    keel::sample::Sample sample;
    double answerSeconds = 5;
    app.add_option("--host", sample.host, "echo endpoint host");
    app.add_option("--port", sample.port, "echo endpoint port");
    app.add_option("--blocks", sample.blocks, "blocks to send")->check(CLI::PositiveNumber);
    app.add_option("--answer-timeout", answerSeconds,
                   "seconds without an answer after which the link counts as dead (5)")
        ->check(CLI::PositiveNumber);
    keel::apps::SetExitCodes(app, {{0, "everything sent came back"},
                                   {1, "a write or receive failure, or a dead link (no answer in time)"},
                                   {keel::apps::kExitUsage, "a usage error"}});
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    // Converted only after parsing has filled answerSeconds: 2.5 becomes 2500 ms.
    sample.answerTimeout = std::chrono::milliseconds(static_cast<long long>(answerSeconds * 1000));
    try {
        return sample.Run(std::cout);
    } catch (const std::exception& e) {
        std::cerr << "keel-kcp-sample: " << e.what() << "\n";
        return 1;
    }
}
