// keel-serve: serves a content folder under /download/ashgrove/ on 127.0.0.1 for development,
// with fault injection. Prints the port it listens on as the first line, then one line per request.
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <csignal>
#include <iostream>
#include <mutex>

#include "apps/common/CommandLine.h"
#include "support/ContentServer.h"

namespace {

// "404" applies to every path, "404:Android/AssetBundles/ui_p" to that path only.
void AddStatus(keel::test::ContentFaults& faults, const std::string& text) {
    const auto colon = text.find(':');
    const std::string digits = text.substr(0, colon);
    int code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (ec != std::errc() || end != digits.data() + digits.size() || code < 100 || code > 599)
        throw std::invalid_argument("not an HTTP status (100 to 599): " + digits);
    if (colon == std::string::npos) {
        faults.statusByPath["*"] = code;
        return;
    }
    // PATH is relative to the served folder; the URL path of the same file is taken as well.
    std::string path = text.substr(colon + 1);
    const std::string_view prefix = keel::test::ContentServer::kPrefix;
    if (path.starts_with(prefix))
        path.erase(0, prefix.size());
    else if (path.starts_with('/'))
        throw std::invalid_argument("'" + path + "' is not below " + std::string(prefix) +
                                    ": give PATH relative to the served folder or as its URL path");
    if (path.empty()) throw std::invalid_argument("no path after ':' in " + text);
    faults.statusByPath[path] = code;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Development content server: serves <root> under /download/ashgrove/ on 127.0.0.1."};
    std::string root;
    int port = 0;
    keel::test::ContentFaults faults;
    std::vector<std::string> statuses;
    int64_t kibPerSecond = 0;
    int latencyMs = 0;
    bool quiet = false;
    app.add_option("--root", root, "folder to serve")->required()->check(CLI::ExistingDirectory);
    app.add_option("--port", port, "port to listen on; 0 picks a free one")->check(CLI::Range(0, 65535));
    app.add_option("--fail-first", faults.failFirst, "answer the first N content requests with --fail-status")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fail-rate", faults.failRate, "answer this share (0..1) of content requests with --fail-status")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--seed", faults.seed, "seed of the --fail-rate draws");
    app.add_option("--fail-status", faults.failStatus, "status of injected failures")->check(CLI::Range(400, 599));
    app.add_option("--status", statuses,
                   "CODE or CODE:PATH: answer every path, or PATH (relative to --root, or its URL path "
                   "/download/ashgrove/...), with CODE");
    app.add_flag("--truncate", faults.truncate, "announce the whole length, send half the body, close");
    app.add_flag("--chunked", faults.chunked, "send bodies chunked, without Content-Length");
    app.add_flag("--ignore-ranges", faults.ignoreRanges, "answer range requests with 200 and the whole body");
    app.add_option("--kbps", kibPerSecond,
                   "limit bodies to this many KiB (1024 bytes) per second, in slices of about 10 ms")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--latency-ms", latencyMs, "wait this long before every content response")
        ->check(CLI::NonNegativeNumber);
    uint64_t stallAfter = 0;
    int stallMs = 0;
    app.add_option("--stall-after", stallAfter, "after this many bytes of a body, send nothing for --stall-ms");
    app.add_option("--stall-ms", stallMs, "length of a --stall-after pause; 0 waits until the server stops")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--quiet", quiet, "do not print a line per request");
    keel::apps::SetExitCodes(app, {{0, "stopped by SIGINT or SIGTERM"},
                                   {1, "the server could not start (the message says why)"},
                                   {2, "bad command line"}});
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    try {
        for (const auto& status : statuses) AddStatus(faults, status);
    } catch (const std::exception& error) {
        std::cerr << "keel-serve: bad --status: " << error.what() << "\n";
        return keel::apps::kExitUsage;
    }
    faults.bytesPerSecond = static_cast<uint64_t>(kibPerSecond) * 1024;
    faults.latency = std::chrono::milliseconds(latencyMs);
    faults.stallAfter = stallAfter;
    faults.stallFor = std::chrono::milliseconds(stallMs);

    // Block the stop signals before the server's threads start, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        std::mutex outputMutex;  // outlives the server, whose threads print through it
        keel::test::ContentServer server(root, faults, "127.0.0.1", port);
        // The log is in place before the port is printed: a client learns the port from that
        // line, so none of its requests can be served unlogged.
        if (!quiet) {
            server.SetRequestLog([&outputMutex](const std::string& line) {
                std::lock_guard lock(outputMutex);
                std::cout << line << std::endl;
            });
        }
        {
            std::lock_guard lock(outputMutex);
            std::cout << server.Port() << std::endl;
        }
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.SetRequestLog(nullptr);
    } catch (const std::exception& error) {
        std::cerr << "keel-serve: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
