// keel-kcp-sample: the stand-alone KCP demonstration (see Sample.h). Run it against
// `keel-gameserver --kcp 4444 --raw-echo`.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "apps/keel-kcp-sample/Sample.h"

int main(int argc, char** argv) {
    CLI::App app{"KCP demonstration: 500 blocks of 1,500 zero bytes to an echo endpoint"};
    keel::sample::Sample sample;
    app.add_option("--host", sample.host, "echo endpoint host");
    app.add_option("--port", sample.port, "echo endpoint port");
    app.add_option("--blocks", sample.blocks, "blocks to send")->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);
    try {
        return sample.Run(std::cout);
    } catch (const std::exception& e) {
        std::cerr << "keel-kcp-sample: " << e.what() << "\n";
        return 1;
    }
}
