// keel-soak: the long-run checks of scripts/soak, bounded in time and on loopback only. Each
// subcommand prints one line, "<check>: <figures>", and exits 1 when a figure is past its
// tolerance:
//   tcp-churn N     N connect/close cycles of the TCP client against an in-process game server
//   tcp-refused N   N connects to a loopback port nobody listens on
//   prefs-kill N    a child writes N preferences and is killed at a random point, repeatedly;
//                   every write it saw acknowledged must be stored
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "apps/keel-gameserver/TcpGameServer.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/core/Settings.h"
#include "shell/net/TcpNet.h"

namespace {

using namespace std::chrono_literals;
using keel::TcpNet;

constexpr const char* kKey = "soakKey1";
constexpr const char* kIv = "soakIv01";

struct Counts {
    size_t fds = 0;
    long threads = 0;
    long rssKiB = 0;
};

long StatusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
}

Counts Now() {
    Counts c;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++c.fds;
    c.threads = StatusField("Threads");
    c.rssKiB = StatusField("VmRSS");
    return c;
}

// Steps frames until done() holds or the time is up.
template <class Done>
bool StepUntil(keel::engine::Player& player, Done done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        player.Step(1.0F / 60.0F);
        std::this_thread::yield();
    }
    return true;
}

// One client's life: connect, wait for connected (or the disconnect of a refused attempt),
// close, let the closing frames run.
bool Cycle(keel::engine::Player& player, keel::engine::SceneObject& host, int port, bool expectRefusal) {
    bool connected = false;
    bool disconnected = false;
    auto client = TcpNet::NewInstance("127.0.0.1", port, host, [&] { connected = true; });
    client->OnDisconnected([&] { disconnected = true; });
    const bool reached = StepUntil(player, [&] { return expectRefusal ? disconnected : connected; });
    client->CloseAll();
    player.Step(1.0F / 60.0F);
    client.reset();
    player.Step(1.0F / 60.0F);
    return reached;
}

int Churn(int cycles, bool refused) {
    keel::Settings settings;
    settings.payloadCipher = {kKey, kIv};
    keel::Settings::Install(settings);
    keel::gameserver::GameServerScript script;
    script.key = kKey;
    script.iv = kIv;
    std::optional<keel::gameserver::TcpGameServer> server;
    int port = 0;
    if (refused) {
        // A port that was free a moment ago and has no listener now.
        keel::gameserver::TcpGameServer probe(script);
        port = probe.Port();
    } else {
        server.emplace(script);
        port = server->Port();
    }
    keel::engine::Player player;
    auto* host = keel::engine::SceneObject::Create("Net");
    // The first cycles warm up what lives for the whole process (the I/O context, pools).
    for (int i = 0; i < 10; ++i) Cycle(player, *host, port, refused);
    const Counts before = Now();
    int failed = 0;
    for (int i = 0; i < cycles; ++i)
        if (!Cycle(player, *host, port, refused)) ++failed;
    const Counts after = Now();
    constexpr long kRssToleranceKiB = 8 << 10;
    const bool flat = after.fds == before.fds && after.threads == before.threads &&
                      after.rssKiB - before.rssKiB <= kRssToleranceKiB && failed == 0;
    std::printf(
        "%s: %d cycles, %d without the expected outcome; fds %zu -> %zu, threads %ld -> %ld, "
        "resident %ld -> %ld KiB (tolerance +%ld KiB)%s\n",
        refused ? "tcp-refused" : "tcp-churn", cycles, failed, before.fds, after.fds, before.threads, after.threads,
        before.rssKiB, after.rssKiB, kRssToleranceKiB, flat ? "" : "  REGRESSION");
    return flat ? 0 : 1;
}

// The child: writes key0..key(n-1), acknowledging each one through the pipe once Set returned.
[[noreturn]] void Writer(const std::filesystem::path& db, int writes, int ack) {
    keel::engine::PreferenceStore store(db);
    for (int i = 0; i < writes; ++i) {
        store.Set(fmt::format("key{}", i), fmt::format("value{}", i));
        if (write(ack, &i, sizeof i) != sizeof i) _exit(2);
    }
    _exit(0);
}

int PrefsKill(int writes, int rounds, const std::filesystem::path& folder) {
    std::mt19937 random(std::random_device{}());
    int acknowledged = 0;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto db = folder / fmt::format("round{}.sqlite", round);
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Writer(db, writes, fds[1]);
        }
        close(fds[1]);
        // Kill once a random share of the writes has been acknowledged.
        const int killAt = std::uniform_int_distribution<int>(1, writes)(random);
        int last = -1;
        int seen = 0;
        while (read(fds[0], &last, sizeof last) == sizeof last)
            if (++seen == killAt) kill(child, SIGKILL);
        close(fds[0]);
        waitpid(child, nullptr, 0);
        acknowledged += seen;
        keel::engine::PreferenceStore store(db);
        for (int i = 0; i < seen; ++i)
            if (store.Get(fmt::format("key{}", i)) != fmt::format("value{}", i)) ++lost;
    }
    std::printf("prefs-kill: %d rounds of up to %d writes, %d acknowledged, %d lost%s\n", rounds, writes, acknowledged,
                lost, lost == 0 ? "" : "  REGRESSION");
    return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Long-run checks of the shell (scripts/soak)"};
    app.require_subcommand(1);
    int cycles = 1000;
    auto* churn = app.add_subcommand("tcp-churn", "connect/close cycles against an in-process game server");
    churn->add_option("cycles", cycles, "how many")->check(CLI::PositiveNumber);
    auto* refused = app.add_subcommand("tcp-refused", "connects to a port nobody listens on");
    refused->add_option("cycles", cycles, "how many")->check(CLI::PositiveNumber);
    int writes = 1000;
    int rounds = 10;
    std::string folder;
    auto* prefs = app.add_subcommand("prefs-kill", "preference writers killed at random points");
    prefs->add_option("writes", writes, "writes per round")->check(CLI::PositiveNumber);
    prefs->add_option("--rounds", rounds, "how many writers are killed")->check(CLI::PositiveNumber);
    prefs->add_option("--dir", folder, "folder for the preference files")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    keel::engine::Log::SetConsoleEnabled(false);
    try {
        if (*churn) return Churn(cycles, false);
        if (*refused) return Churn(cycles, true);
        return PrefsKill(writes, rounds, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keel-soak: %s\n", e.what());
        return 1;
    }
}
