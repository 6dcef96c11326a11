// keel-player in a real window on an X server of the test's own (Xvfb), answered by real pointer
// and key events from the X server (xdotool): the retry dialog's OK makes the update go on, and
// the showcase's list scrolls under a drag and its joystick moves the ball.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/Command.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ReadText;
using keel::test::RunCommand;
using Result = keel::test::CommandResult;

std::string Quote(const fs::path& path) { return keel::test::ShellQuote(path.string()); }

bool Installed(const char* program) { return RunCommand(fmt::format("command -v {}", program)).exitCode == 0; }

// Waits up to `seconds` for the condition, checking every 20 ms.
bool Eventually(const std::function<bool()>& condition, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
        if (condition()) return true;
        usleep(20'000);
    }
    return condition();
}

// The test's own X server, with a way to run X clients on it.
class XServer {
public:
    const std::string& Display() const { return display_.Name(); }
    // Runs an X client command on this display.
    Result Run(const std::string& command) const {
        return RunCommand(fmt::format("DISPLAY={} {}", display_.Name(), command));
    }

private:
    keel::test::VirtualDisplay display_;
};

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/setup installs both): the window is not tested";
        ASSERT_EQ(RunCommand(std::string(KEEL_CONTENT_BIN) + " keygen --out " + Quote(work / "content")).exitCode, 0);
        fs::copy(fs::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/demo-content", work / "src",
                 fs::copy_options::recursive);
        fs::create_directories(work / "src/scripts_p");
        fs::copy_file(KEEL_LOGIC_MODULE, work / "src/scripts_p/logic.so");
        ASSERT_EQ(RunCommand(std::string(KEEL_LOGIC_IMAGES_BIN) + " " + Quote(work / "src/scripts_p")).exitCode, 0);
    }

    // Content version 1 from the sources; `canvas` edits the root template's text first.
    void BuildContent(const std::function<std::string(std::string)>& canvas = {}) {
        const fs::path root = work / "src/prefab_p/canvas.template.json";
        if (canvas) keel::test::WriteText(root, canvas(ReadText(root)));
        const auto built =
            RunCommand(fmt::format("{} build {} --version 1 --out {} --key {}", KEEL_CONTENT_BIN, Quote(work / "src"),
                                   Quote(work / "v1"), Quote(work / "content.key")));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }

    // keel-player in a window, its output also in player.log while it runs; the system's X, GL
    // and D-Bus libraries it loads keep allocations for the life of the process, so the leak
    // check is off for this one program run.
    // The settings file holds the payload cipher the game server is given too; the game server's
    // address is gameServer.
    std::future<Result> StartPlayer(const XServer& x, int port, const std::string& gameServer = "127.0.0.1:9000") {
        keel::test::WriteText(work / "keel.json", R"({"payloadCipher": {"key": "windowK1", "iv": "windowV1"}})");
        const std::string command = fmt::format(
            "DISPLAY={} SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ASAN_OPTIONS=detect_leaks=0 "
            "timeout 90 {} --window --config {} "
            "--window-size 1280x720 --frame-cap 60 --quiet --packaged {} --data {} --public-key-file {} --script-name "
            "logic.so --ip-url {} --update-url 127.0.0.1:{}/download/ashgrove </dev/null >{} 2>&1; "
            "code=$?; cat {}; exit $code",
            x.Display(), KEEL_PLAYER_BIN, Quote(work / "keel.json"), Quote(work / "v1/Android"), Quote(work / "data"),
            Quote(work / "content.pub"), gameServer, port, Quote(Log()), Quote(Log()));
        return std::async(std::launch::async, [command] { return RunCommand(command); });
    }
    fs::path Log() const { return work / "player.log"; }
    bool Logged(const std::string& text) const {
        return fs::exists(Log()) && ReadText(Log()).find(text) != std::string::npos;
    }

    // The player's window id, once it is mapped.
    static std::string WindowOf(const XServer& x) {
        const Result window = x.Run("xdotool search --sync --name '^Keel$'");
        EXPECT_EQ(window.exitCode, 0) << window.output;
        return window.output.substr(0, window.output.find('\n'));
    }

    // Waits for the dialog and clicks its OK, which sits 140 px right of and 80 px below the
    // centre of the 1280 x 720 window. The player reports the failure on the frame that shows the
    // dialog (with its buttons listening), so the click, read from the window on a later frame,
    // finds it up.
    void ClickOk(const XServer& x, const std::string& window, const keel::test::ContentServer& server) const {
        ASSERT_TRUE(Eventually([&] { return Logged("keel-player: update failed"); }, 30))
            << "no dialog; manifest requests: " << server.Hits("Android/UpdateManifest.txt") << "\n"
            << (fs::exists(Log()) ? ReadText(Log()) : std::string());
        EXPECT_EQ(x.Run(fmt::format("xdotool mousemove --window {} 780 440 click 1", window)).exitCode, 0);
    }

    keel::test::TempDir dir;
    fs::path work = dir.Path();
};

TEST_F(PlayerWindow, AClickOnTheDialogsOkLetsTheUpdateGoOn) {
    BuildContent();
    keel::test::ContentServer server(work / "v1", keel::test::ContentFaults{.failFirst = 1});
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    auto player = StartPlayer(x, server.Port());
    ClickOk(x, WindowOf(x), server);
    const Result result = player.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("keel-player: update failed"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("logic-sample: running"), std::string::npos) << result.output;
}

// The root template edited so that the game stays until escape is pressed, logs in by itself,
// starts a round of a minute after a short look at the lobby and leaves the ball to the player.
std::string Playing(std::string canvas) {
    const auto set = [&canvas](const std::string& from, const std::string& to) {
        const size_t at = canvas.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        canvas.replace(at, from.size(), to);
    };
    set(R"("demo": true)", R"("demo": false)");
    set(R"("lobbySeconds": 1.5)", R"("lobbySeconds": 0.2)");
    set(R"("seconds": 20, "autopilot": true)", R"("seconds": 60, "autopilot": false)");
    return canvas;
}

// The last row the list logged as its first visible one after coming to rest.
std::optional<int> RestingRow(const std::string& log) {
    static const std::string kLine = "logic-sample: list shows row ";
    const size_t at = log.rfind(kLine);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(log.c_str() + at + kLine.size());
}

TEST_F(PlayerWindow, AfterTheDialogTheShowcaseAppearsItsListScrollsUnderADragAndItsJoystickMovesTheBall) {
    BuildContent(Playing);
    keel::test::ContentServer server(work / "v1", keel::test::ContentFaults{.failFirst = 1});
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    auto player = StartPlayer(x, server.Port());
    const std::string window = WindowOf(x);
    ClickOk(x, window, server);
    ASSERT_TRUE(Eventually([&] { return Logged("game: screen game in full"); }, 30)) << ReadText(Log());
    // A fling upwards on the list (x 44-460, y 156-676 of the window): the finger moves 320 px
    // in eight steps a few frames apart and lets go while moving, so the list runs on and rests
    // further down its rows.
    std::string drag = fmt::format("xdotool mousemove --window {} 250 620 mousedown 1", window);
    for (int y = 580; y >= 300; y -= 40) drag += fmt::format(" sleep 0.05 mousemove --window {} 250 {}", window, y);
    drag += " mouseup 1";
    EXPECT_EQ(x.Run(drag).exitCode, 0);
    EXPECT_TRUE(Eventually([&] { return RestingRow(ReadText(Log())).value_or(0) > 0; }, 20)) << ReadText(Log());
    // The joystick (its base at 686, 572): held to the right of the base for a while, the ball
    // rolls right; released, the module logs where it stopped.
    std::string push = fmt::format("xdotool mousemove --window {} 686 572 mousedown 1", window);
    for (int px = 700; px <= 760; px += 20) push += fmt::format(" sleep 0.05 mousemove --window {} {} 572", window, px);
    push += " sleep 0.6 mouseup 1";
    EXPECT_EQ(x.Run(push).exitCode, 0);
    EXPECT_TRUE(Eventually([&] { return Logged("logic-sample: joystick left the sprite at ("); }, 10))
        << ReadText(Log());
    // A short press on the hold button (its middle at 1074, 417) fires it at once, and perhaps
    // again on a slow frame: the count it logs takes the noun's right number.
    EXPECT_EQ(
        x.Run(fmt::format("xdotool mousemove --window {} 1074 417 mousedown 1 sleep 0.03 mouseup 1", window)).exitCode,
        0);
    EXPECT_TRUE(Eventually([&] { return Logged("logic-sample: held button fired "); }, 10)) << ReadText(Log());
    {
        const std::string log = ReadText(Log());
        const std::string line = "logic-sample: held button fired ";
        const size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos);
        const int fired = std::atoi(log.c_str() + at + line.size());
        EXPECT_GE(fired, 1);
        const std::string expected = fmt::format("{}{} {}\n", line, fired, fired == 1 ? "time" : "times");
        EXPECT_EQ(log.substr(at, expected.size()), expected);
    }
    EXPECT_EQ(x.Run(fmt::format("xdotool key --window {} Escape", window)).exitCode, 0);
    const Result result = player.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("logic-sample: escape pressed, quitting"), std::string::npos) << result.output;
    // The drag moved the list by its length, not more: about 320 px of 62 px rows, plus the run-out.
    const int row = RestingRow(result.output).value_or(0);
    EXPECT_GE(row, 3) << result.output;
    EXPECT_LT(row, 200) << result.output;
    const size_t at = result.output.find("logic-sample: joystick left the sprite at (");
    ASSERT_NE(at, std::string::npos) << result.output;
    EXPECT_GT(std::atoi(result.output.c_str() + at + std::string("logic-sample: joystick left the sprite at (").size()),
              20)
        << result.output;
}

// Every point the player logged after `prefix` ("(x, y)"), in order.
std::vector<std::pair<int, int>> PointsAfter(const std::string& log, const std::string& prefix) {
    std::vector<std::pair<int, int>> points;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        int x = 0;
        int y = 0;
        if (std::sscanf(log.c_str() + at + prefix.size(), "(%d, %d)", &x, &y) == 2) points.emplace_back(x, y);
    }
    return points;
}

// The joystick's base rests at (686, 572) in the lower part of its card, whose touch area has
// its pivot on its bottom edge. Dragged in each of the eight directions from there, the ring
// sits under the finger when the drag begins, the ball travels the finger's way, and the ring
// is back at rest after the release. The directions come in opposite pairs, so the ball ends
// each pair near the middle of its arena and never meets an edge.
TEST_F(PlayerWindow, TheJoystickFollowsTheFingerInEightDirectionsAndItsRingGoesBackToRest) {
    BuildContent(Playing);
    keel::test::ContentServer server(work / "v1");
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    auto player = StartPlayer(x, server.Port());
    const std::string window = WindowOf(x);
    ASSERT_TRUE(Eventually([&] { return Logged("game: screen game in full"); }, 30)) << ReadText(Log());
    const std::pair<int, int> directions[] = {{1, 0},  {-1, 0}, {0, -1},  {0, 1},
                                              {1, -1}, {-1, 1}, {-1, -1}, {1, 1}};  // window y grows downwards
    constexpr int kRestX = 686;
    constexpr int kRestY = 572;
    for (size_t i = 0; i < std::size(directions); ++i) {
        const auto [dx, dy] = directions[i];
        std::string drag = fmt::format("xdotool mousemove --window {} {} {} mousedown 1", window, kRestX, kRestY);
        for (int step = 1; step <= 3; ++step)
            drag += fmt::format(" sleep 0.05 mousemove --window {} {} {}", window, kRestX + 20 * step * dx,
                                kRestY + 20 * step * dy);
        drag += " sleep 0.15 mouseup 1";
        ASSERT_EQ(x.Run(drag).exitCode, 0);
        ASSERT_TRUE(Eventually(
            [&] { return PointsAfter(ReadText(Log()), "joystick ring back at rest at ").size() == i + 1; }, 10))
            << ReadText(Log());
    }
    EXPECT_EQ(x.Run(fmt::format("xdotool key --window {} Escape", window)).exitCode, 0);
    const Result result = player.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;

    const auto begun = PointsAfter(result.output, "joystick ring under the finger at ");
    const auto rested = PointsAfter(result.output, "joystick ring back at rest at ");
    const auto ball = PointsAfter(result.output, "joystick left the sprite at ");
    ASSERT_EQ(begun.size(), std::size(directions)) << result.output;
    ASSERT_EQ(rested.size(), std::size(directions)) << result.output;
    ASSERT_EQ(ball.size(), std::size(directions)) << result.output;
    std::pair<int, int> from{0, 0};  // the ball starts in the middle of its arena
    for (size_t i = 0; i < std::size(directions); ++i) {
        const auto [dx, dy] = directions[i];
        SCOPED_TRACE(fmt::format("drag {} towards ({}, {})", i, dx, dy));
        // The drag begins at the first move, 20 px from the press.
        EXPECT_NEAR(begun[i].first, kRestX + 20 * dx, 2) << result.output;
        EXPECT_NEAR(begun[i].second, kRestY + 20 * dy, 2) << result.output;
        EXPECT_NEAR(rested[i].first, kRestX, 2) << result.output;
        EXPECT_NEAR(rested[i].second, kRestY, 2) << result.output;
        // The ball's anchored position has y upwards: the window's y, turned over.
        const int movedX = ball[i].first - from.first;
        const int movedY = -(ball[i].second - from.second);
        if (dx == 0) {
            EXPECT_NEAR(movedX, 0, 2);
        } else {
            EXPECT_GT(movedX * dx, 20);
        }
        if (dy == 0) {
            EXPECT_NEAR(movedY, 0, 2);
        } else {
            EXPECT_GT(movedY * dy, 20);
        }
        if (dx != 0 && dy != 0) {
            EXPECT_NEAR(std::abs(movedX), std::abs(movedY), 3);
        }
        from = ball[i];
    }
}

// keel-gameserver on loopback with the player's cipher, gone with the object. Port 0 takes a free
// port; Stop and Start again bring it back on the same one.
class GameServer {
public:
    GameServer(fs::path log, int port, bool kcp) : log_(std::move(log)) { Start(port, kcp); }
    ~GameServer() { Stop(); }
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    void Start(int port, bool kcp) {
        pid_ = fork();
        if (pid_ == 0) {
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            const std::string p = std::to_string(port);
            if (kcp)
                execl(KEEL_GAMESERVER_BIN, KEEL_GAMESERVER_BIN, "--tcp", p.c_str(), "--kcp", p.c_str(), "--key",
                      "windowK1", "--iv", "windowV1", static_cast<char*>(nullptr));
            else
                execl(KEEL_GAMESERVER_BIN, KEEL_GAMESERVER_BIN, "--tcp", p.c_str(), "--key", "windowK1", "--iv",
                      "windowV1", static_cast<char*>(nullptr));
            _exit(127);
        }
        EXPECT_TRUE(Eventually([&] { return Port() > 0; }, 10)) << (fs::exists(log_) ? ReadText(log_) : "");
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // The TCP port it printed, 0 before it did.
    int Port() const {
        if (!fs::exists(log_)) return 0;
        int port = 0;
        return std::sscanf(ReadText(log_).c_str(), "listening on 127.0.0.1 port %d", &port) == 1 ? port : 0;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

// How often text occurs in the player's output.
size_t Count(const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// The screens' buttons, window pixels from the top left: the login button in the middle of the
// login screen; the lobby's ad, sound, transport, copy and play buttons on its profile card (x
// 32-452, from y 90), its leaderboard on the card beside it (x 488-1236, y 146-676).
constexpr const char* kLoginButton = "640 400";
constexpr const char* kAdButton = "242 262";
constexpr const char* kSoundButton = "146 368";
constexpr const char* kTransportButton = "338 368";
constexpr const char* kCopyButton = "242 551";
constexpr const char* kPlayButton = "242 626";

// Logged in by a click, the lobby shows the kit's player; the rewarded video grants its coins,
// the copy button puts the player's record on the desktop's clipboard (read back with xclip), the
// sound is switched off and a one-second round is played, which writes the JSON save. A second
// start of the player on the same data folder restores the coins, the setting and the save.
TEST_F(PlayerWindow, ALoginByClickThenAnAdsCoinsASettingAndTheSaveOutlastARestart) {
    BuildContent([](std::string canvas) {
        canvas = Playing(std::move(canvas));
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{R"("autoplay": true)", R"("autoplay": false)"},
              {R"("seconds": 60)", R"("seconds": 1)"}})
            canvas.replace(canvas.find(from), from.size(), to);
        return canvas;
    });
    keel::test::ContentServer server(work / "v1");
    GameServer game(work / "gameserver.log", 0, false);
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    const std::string address = fmt::format("127.0.0.1:{}", game.Port());
    {
        auto player = StartPlayer(x, server.Port(), address);
        const std::string window = WindowOf(x);
        ASSERT_TRUE(Eventually([&] { return Logged("game: screen login at frame"); }, 30)) << ReadText(Log());
        EXPECT_TRUE(Logged("game: restored 0 coins, sound on, transport tcp")) << ReadText(Log());
        EXPECT_FALSE(Logged("game: logged in")) << "logged in before the click";
        ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kLoginButton)).exitCode, 0);
        ASSERT_TRUE(Eventually([&] { return Logged("game: screen lobby in full"); }, 20)) << ReadText(Log());
        EXPECT_TRUE(Logged("game: logged in as Desktop Player")) << ReadText(Log());
        ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kAdButton)).exitCode, 0);
        ASSERT_TRUE(Eventually([&] { return Logged("game: the ad granted 200 coins"); }, 20)) << ReadText(Log());
        ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kCopyButton)).exitCode, 0);
        const std::string record = "Desktop Player · 最佳一局 0 金币 · 已玩 0 局";
        ASSERT_TRUE(Eventually([&] { return Logged("game: copied \"" + record + "\""); }, 20)) << ReadText(Log());
        if (Installed("xclip")) {
            // The player answers the X server's selection requests from its frame loop, which a
            // slow machine (an emulator) runs late: paste until the answer is the record.
            Result pasted;
            EXPECT_TRUE(Eventually(
                [&] {
                    pasted = x.Run("timeout 10 xclip -selection clipboard -t UTF8_STRING -o");
                    return pasted.exitCode == 0 && pasted.output == record;
                },
                20))
                << pasted.exitCode << ": " << pasted.output;
        }
        ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kSoundButton)).exitCode, 0);
        ASSERT_TRUE(Eventually([&] { return Logged("game: sound off"); }, 20)) << ReadText(Log());
        ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kPlayButton)).exitCode, 0);
        ASSERT_TRUE(Eventually([&] { return Logged("game: saved game-save.json (1 round)"); }, 20)) << ReadText(Log());
        EXPECT_EQ(x.Run(fmt::format("xdotool key --window {} Escape", window)).exitCode, 0);
        const Result result = player.get();
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    auto again = StartPlayer(x, server.Port(), address);
    const std::string window = WindowOf(x);
    ASSERT_TRUE(Eventually([&] { return Logged("game: screen login at frame"); }, 30)) << ReadText(Log());
    EXPECT_TRUE(Logged("game: restored 200 coins, sound off, transport tcp")) << ReadText(Log());
    EXPECT_TRUE(Logged("game: the save has 1 round, saved ")) << ReadText(Log());
    const auto save = nlohmann::json::parse(ReadText(work / "data/game-save.json"));
    EXPECT_EQ(save["rounds"], 1);
    EXPECT_EQ(save["player"], "Desktop Player");
    EXPECT_EQ(save["coins"], 200);
    EXPECT_EQ(x.Run(fmt::format("xdotool key --window {} Escape", window)).exitCode, 0);
    const Result result = again.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// In the lobby the leaderboard the server sent scrolls under a fling. The server is then stopped:
// the lobby shows the loss; started again on the same port, the game reconnects by itself and is
// sent the leaderboard again. Switched to KCP, it connects over KCP to the same server and gets
// the leaderboard that way too.
TEST_F(PlayerWindow, TheServersLeaderboardScrollsAndTheGameReconnectsAfterTheServerRestarts) {
    BuildContent([](std::string canvas) {
        canvas = Playing(std::move(canvas));
        const std::string lobby = R"("lobbySeconds": 0.2)";
        canvas.replace(canvas.find(lobby), lobby.size(), R"("lobbySeconds": 600)");
        return canvas;
    });
    keel::test::ContentServer server(work / "v1");
    GameServer game(work / "gameserver.log", 0, false);
    const int port = game.Port();
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    auto player = StartPlayer(x, server.Port(), fmt::format("127.0.0.1:{}", port));
    const std::string window = WindowOf(x);
    ASSERT_TRUE(Eventually([&] { return Logged("game: screen lobby in full"); }, 30)) << ReadText(Log());
    ASSERT_TRUE(Eventually([&] { return Logged("game: leaderboard of 121 players"); }, 20)) << ReadText(Log());
    EXPECT_TRUE(Eventually([&] { return Logged("game: round trip "); }, 10)) << ReadText(Log());
    std::string fling = fmt::format("xdotool mousemove --window {} 860 620 mousedown 1", window);
    for (int y = 580; y >= 300; y -= 40) fling += fmt::format(" sleep 0.05 mousemove --window {} 860 {}", window, y);
    fling += " mouseup 1";
    ASSERT_EQ(x.Run(fling).exitCode, 0);
    EXPECT_TRUE(Eventually(
        [&] {
            const auto log = ReadText(Log());
            const size_t at = log.rfind("game: leaderboard shows rank ");
            return at != std::string::npos && std::atoi(log.c_str() + at + 29) > 3;
        },
        20))
        << ReadText(Log());

    game.Stop();
    ASSERT_TRUE(Eventually([&] { return Logged("game: disconnected from the game server"); }, 20)) << ReadText(Log());
    game.Start(port, true);
    ASSERT_TRUE(Eventually([&] { return Logged("game: reconnected to the game server (tcp)"); }, 20))
        << ReadText(Log());
    EXPECT_TRUE(Eventually([&] { return Count(ReadText(Log()), "game: leaderboard of 121 players") == 2; }, 20))
        << ReadText(Log());

    ASSERT_EQ(x.Run(fmt::format("xdotool mousemove --window {} {} click 1", window, kTransportButton)).exitCode, 0);
    ASSERT_TRUE(Eventually([&] { return Logged("game: connected to the game server (kcp)"); }, 20)) << ReadText(Log());
    EXPECT_TRUE(Eventually([&] { return Count(ReadText(Log()), "game: leaderboard of 121 players") == 3; }, 20))
        << ReadText(Log());
    EXPECT_EQ(x.Run(fmt::format("xdotool key --window {} Escape", window)).exitCode, 0);
    const Result result = player.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
