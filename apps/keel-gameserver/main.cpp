// keel-gameserver: the sample game server. Speaks the frame protocol over TCP, KCP or both: answers
// every heartbeat, sends the sample game its leaderboard, echoes every other frame with its payload
// enciphered, and follows a test script.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "apps/common/CommandLine.h"
#include "apps/keel-gameserver/KcpGameServer.h"
#include "apps/keel-gameserver/TcpGameServer.h"
#include "shell/core/Settings.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sample game server speaking the frame protocol"};
    int port = -1;
    int kcpPort = -1;
    bool rawEcho = false;
    std::string bind = "127.0.0.1";
    std::string settings;
    keel::gameserver::GameServerScript script;
    bool noHeartbeatReply = false;
    auto* tcp =
        app.add_option("--tcp", port, "TCP port to listen on (0 = a free port, printed)")->check(CLI::Range(0, 65535));
    auto* kcp = app.add_option("--kcp", kcpPort, "UDP port for KCP sessions (0 = a free port, printed)")
                    ->check(CLI::Range(0, 65535));
    app.add_flag("--raw-echo", rawEcho, "KCP: send every byte back as it came (for keel-kcp-sample)");
    app.add_option("--bind", bind, "address to listen on");
    app.add_option("--settings", settings, "keel.json holding payloadCipher.key and payloadCipher.iv");
    // A key or IV of the wrong length on the command line is a usage error, like any bad value.
    const CLI::Validator eightCharacters(
        [](const std::string& text) { return text.size() == 8 ? std::string() : "must be 8 characters"; },
        "8 CHARACTERS");
    app.add_option("--key", script.key, "payload cipher key (8 characters); overrides the settings file")
        ->check(eightCharacters);
    app.add_option("--iv", script.iv, "payload cipher IV (8 characters); overrides the settings file")
        ->check(eightCharacters);
    app.add_flag("--no-heartbeat-reply", noHeartbeatReply, "stop answering heartbeats");
    app.add_option("--close-after", script.closeAfterFrames, "close a connection after this many frames");
    app.add_option("--split", script.splitOffsets, "cut every echo at these byte offsets")->delimiter(',');
    app.add_option("--coalesce", script.coalesce, "send this many echoes in one write")->check(CLI::PositiveNumber);
    keel::apps::SetExitCodes(app, {{0, "stopped by SIGINT or SIGTERM"},
                                   {1,
                                    "the server could not start: no usable payload cipher key and IV, or the "
                                    "address cannot be bound"},
                                   {2, "bad command line"}});
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    if (tcp->count() == 0 && kcp->count() == 0) {
        std::cerr << "keel-gameserver: give --tcp PORT, --kcp PORT or both\n";
        return 2;
    }

    try {
        if (!settings.empty()) {
            // The clients' own keel.json: its payloadCipher.key and payloadCipher.iv.
            const auto fromFile = keel::Settings::Load(settings);
            if (script.key.empty()) script.key = fromFile.payloadCipher.key;
            if (script.iv.empty()) script.iv = fromFile.payloadCipher.iv;
        }
        if (!rawEcho && (script.key.size() != 8 || script.iv.size() != 8))
            throw std::runtime_error(
                "the payload cipher key and IV must be 8-character texts (--key/--iv or --settings)");
        script.answerHeartbeats = !noHeartbeatReply;
        std::unique_ptr<keel::gameserver::TcpGameServer> tcpServer;
        std::unique_ptr<keel::gameserver::KcpGameServer> kcpServer;
        if (tcp->count() > 0) {
            tcpServer = std::make_unique<keel::gameserver::TcpGameServer>(script, bind, static_cast<uint16_t>(port));
            std::printf("listening on %s port %u\n", bind.c_str(), tcpServer->Port());
        }
        if (kcp->count() > 0) {
            kcpServer = std::make_unique<keel::gameserver::KcpGameServer>(script, bind, static_cast<uint16_t>(kcpPort),
                                                                          keel::engine::KcpSettings{}, rawEcho);
            std::printf("listening on %s kcp port %u\n", bind.c_str(), kcpServer->Port());
        }
        std::fflush(stdout);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const std::exception& e) {
        std::cerr << "keel-gameserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
