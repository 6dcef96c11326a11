// keel-player as a program: content version 1 packaged, version 2 on a server (nginx, or the
// test's own content server with injected failures), the real sample module taking over.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "apps/keel-player/ExitCodes.h"
#include "engine/core/FileDescriptor.h"
#include "engine/hotload/MetadataImage.h"
#include "engine/render/Bitmap.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "support/Command.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Result = keel::test::CommandResult;
using keel::test::RunCommand;

std::string Quote(const fs::path& path) { return keel::test::ShellQuote(path.string()); }

using keel::test::ReadText;
using keel::test::WriteText;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Content version 1 (packaged) and 2 (ui_p changed, extra_p added), signed, built once.
class PlayerProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<keel::test::TempDir>();
        const fs::path work = dir_->Path();
        ASSERT_EQ(RunCommand(std::string(KEEL_CONTENT_BIN) + " keygen --out " + Quote(work / "content")).exitCode, 0);
        MakeSource(work / "src1");
        MakeSource(work / "src2");
        WriteText(work / "src2/ui_p/hello.txt", "hello from content version 2\n");
        WriteText(work / "src2/extra_p/notes.txt", "a bundle new in version 2\n");
        for (int version : {1, 2}) {
            const auto built =
                RunCommand(fmt::format("{} build {} --version {} --out {} --key {}", KEEL_CONTENT_BIN,
                                       Quote(work / fmt::format("src{}", version)), version,
                                       Quote(work / fmt::format("v{}", version)), Quote(work / "content.key")));
            ASSERT_EQ(built.exitCode, 0) << built.output;
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void MakeSource(const fs::path& folder) {
        fs::copy(fs::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/demo-content", folder, fs::copy_options::recursive);
        fs::create_directories(folder / "scripts_p");
        fs::copy_file(KEEL_LOGIC_MODULE, folder / "scripts_p/logic.so");
        ASSERT_EQ(RunCommand(std::string(KEEL_LOGIC_IMAGES_BIN) + " " + Quote(folder / "scripts_p")).exitCode, 0);
    }

    static fs::path Work() { return dir_->Path(); }

    // A fresh data folder per call; the remaining options as given.
    Result Play(int port, const std::string& options = "") {
        return PlayContent(Work() / "v1/Android", port, "--script-name logic.so " + options);
    }

    // Content built from the demo source after a change (made by the test), packaged and served.
    static fs::path BuildVariant(const std::string& name, const std::function<void(const fs::path&)>& change,
                                 int version = 1) {
        const fs::path source = Work() / ("src-" + name);
        if (!fs::exists(source)) {
            MakeSource(source);
            change(source);
            const auto built =
                RunCommand(fmt::format("{} build {} --version {} --out {} --key {}", KEEL_CONTENT_BIN, Quote(source),
                                       version, Quote(Work() / name), Quote(Work() / "content.key")));
            EXPECT_EQ(built.exitCode, 0) << built.output;
        }
        return Work() / name;
    }

    Result PlayContent(const fs::path& packaged, int port, const std::string& options) {
        const fs::path data = Work() / fmt::format("data{}", ++runs_);
        return RunCommand("timeout 120 " + PlayCommand(packaged, port, options, data));
    }
    static std::string PlayCommand(const fs::path& packaged, int port, const std::string& options,
                                   const fs::path& data) {
        return std::string(KEEL_PLAYER_BIN) + " --packaged " + Quote(packaged) + " --data " + Quote(data) +
               " --public-key-file " + Quote(Work() / "content.pub") + " --ip-url 127.0.0.1:9000 --update-url " +
               fmt::format("127.0.0.1:{}", port) + "/download/ashgrove --frame-cap 0 " + options + " </dev/null";
    }

    static inline std::unique_ptr<keel::test::TempDir> dir_;
    static inline int runs_ = 0;  // one data folder per run across the suite: none is reused
};

int FreeLoopbackPort() {
    const keel::engine::FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    return port;
}

// nginx with its own configuration and files in a temporary folder, serving one content folder
// under the content server's path; stopped when the object goes.
class Nginx {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";

    // logFormat: an access log format ("$request $status"); location: more directives for the
    // content location ("limit_rate 1m;").
    Nginx(const fs::path& prefix, const fs::path& content, const std::string& logFormat = "",
          const std::string& location = "")
        : prefix_(prefix) {
        port_ = FreeLoopbackPort();
        fs::create_directories(prefix / "logs");
        std::ostringstream conf;
        if (geteuid() == 0) conf << "user root;\n";  // workers must read the test's private folders
        conf << "worker_processes 1;\npid " << (prefix / "nginx.pid").string() << ";\n"
             << "error_log " << (prefix / "logs/error.log").string() << ";\n"
             << "events { worker_connections 64; }\n"
             << "http {\n";
        if (!logFormat.empty()) conf << "  log_format test '" << logFormat << "';\n";
        conf << "  access_log " << (prefix / "logs/access.log").string() << (logFormat.empty() ? "" : " test") << ";\n"
             << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
             << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
             << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
             << "    location /download/ashgrove/ { alias " << content.string() << "/; " << location << " }\n  }\n}\n";
        WriteText(prefix / "nginx.conf", conf.str());
        started_ = RunCommand(Command("")).exitCode == 0;
    }
    ~Nginx() {
        if (started_) RunCommand(Command("-s stop"));
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Started() const { return started_; }
    int Port() const { return port_; }
    std::string AccessLog() const { return ReadText(prefix_ / "logs/access.log"); }
    std::string ErrorLog() const { return ReadText(prefix_ / "logs/error.log"); }

private:
    std::string Command(const std::string& signal) const {
        return std::string(kBinary) + " -p " + Quote(prefix_) + " -c " + Quote(prefix_ / "nginx.conf") + " " + signal;
    }

    fs::path prefix_;
    int port_ = 0;
    bool started_ = false;
};

// The bundles nginx's access log shows as delivered (status 200).
std::set<std::string> BundlesDelivered(const std::string& log) {
    static const std::string kRequest = "\"GET /download/ashgrove/Android/AssetBundles/";
    std::set<std::string> names;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(kRequest);
        if (at == std::string::npos) continue;
        const size_t begin = at + kRequest.size();
        const size_t end = line.find(' ', begin);
        if (end != std::string::npos && line.find("\" 200 ", end) != std::string::npos)
            names.insert(line.substr(begin, end - begin));
    }
    return names;
}

TEST_F(PlayerProcess, UpdatesFromNginxServingTheContentFolder) {
    if (!fs::exists(Nginx::kBinary)) GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
    Nginx nginx(Work() / "nginx", Work() / "v2");
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog();

    const Result result = Play(nginx.Port());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Load From Remote"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("load Assembly"), std::string::npos);
    EXPECT_NE(result.output.find("logic-sample: ui_p/hello.txt says \"hello from content version 2\""),
              std::string::npos)
        << result.output;
    EXPECT_EQ(Count(result.output, "mode:SuperSet ret:OK"), 7U);
    // Only the changed and the added bundle cross the network; the rest come from the package.
    const std::string access = nginx.AccessLog();
    EXPECT_EQ(BundlesDelivered(access), (std::set<std::string>{"extra_p", "ui_p"})) << access;
    EXPECT_NE(access.find("GET /download/ashgrove/Android/UpdateManifest.txt.sig"), std::string::npos);
}

// One bundle's requests in an access log of the format "$request $status $http_range
// $body_bytes_sent": each one's status, the range asked ("-" for none) and the body bytes sent.
struct Delivery {
    int status = 0;
    std::string range;
    uint64_t bytes = 0;
};

std::vector<Delivery> DeliveriesOf(const std::string& log, const std::string& bundle) {
    const std::string request = "GET /download/ashgrove/Android/AssetBundles/" + bundle + " HTTP/1.1 ";
    std::vector<Delivery> deliveries;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(request)) continue;
        Delivery delivery;
        std::istringstream(line.substr(request.size())) >> delivery.status >> delivery.range >> delivery.bytes;
        deliveries.push_back(delivery);
    }
    return deliveries;
}

// The size of the partial file a bundle's transfer writes in a cache folder; 0 when there is none.
uint64_t PartialSize(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".partial") return entry.file_size(ec);
    return 0;
}

TEST_F(PlayerProcess, APlayerKilledMidTransferAsksNginxForTheRestOfTheBundleWhenRestarted) {
    if (!fs::exists(Nginx::kBinary)) GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
    constexpr size_t kBlob = size_t{64} << 20;
    const fs::path content = BuildVariant(
        "big",
        [](const fs::path& source) {
            std::mt19937_64 random(64);
            std::vector<uint64_t> words(kBlob / sizeof(uint64_t));
            for (auto& word : words) word = random();
            keel::test::WriteBytes(source / "big_p/blob.bin",
                                   std::span(reinterpret_cast<const uint8_t*>(words.data()), kBlob));
        },
        2);
    const uint64_t bundleSize = fs::file_size(content / "Android/AssetBundles/big_p");
    Nginx nginx(Work() / "nginx-resume", content, "$request $status $http_range $body_bytes_sent", "limit_rate 32m;");
    ASSERT_TRUE(nginx.Started()) << nginx.ErrorLog();
    const fs::path data = Work() / "data-resume";
    const std::string command = PlayCommand(Work() / "v1/Android", nginx.Port(), "--script-name logic.so", data);

    // The first run is killed once a quarter of the bundle is in its partial file.
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        const std::string line = "exec " + command + " >/dev/null 2>&1";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path folder = data / "bundles/big_p";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PartialSize(folder) < bundleSize / 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the first run ended before it was killed";
    const uint64_t kept = PartialSize(folder);
    ASSERT_GT(kept, 0U);

    const Result second = RunCommand("timeout 120 " + command);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("Load From Remote"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("load Assembly"), std::string::npos) << second.output;
    EXPECT_EQ(PartialSize(folder), 0U);
    const auto deliveries = DeliveriesOf(nginx.AccessLog(), "big_p");
    ASSERT_EQ(deliveries.size(), 2U) << nginx.AccessLog();
    EXPECT_EQ(deliveries[0].status, 200);
    EXPECT_EQ(deliveries[0].range, "-");
    EXPECT_EQ(deliveries[1].status, 206);
    EXPECT_EQ(deliveries[1].range, fmt::format("bytes={}-", kept));
    EXPECT_EQ(deliveries[1].bytes, bundleSize - kept);
    std::cout << fmt::format("resumed at byte {} of {}: the second run fetched {} bytes ({:.0f}%)\n", kept, bundleSize,
                             deliveries[1].bytes, 100.0 * deliveries[1].bytes / bundleSize);
}

TEST_F(PlayerProcess, FailureWithoutTerminalOrAutoRetryPrintsItAndExitsNonZero) {
    keel::test::ContentServer server(Work() / "v2", keel::test::ContentFaults{.failFirst = 1000});
    const Result result = Play(server.Port());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(fmt::format("keel-player: update failed: 127.0.0.1:{}", server.Port()) +
                                 "/download/ashgrove-reason:"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("/Android/UpdateManifest.txt: HTTP status)"), std::string::npos)
        << "the step, its subject and the cause come from the driver: " << result.output;
    EXPECT_EQ(result.output.find("load Assembly"), std::string::npos);
}

TEST_F(PlayerProcess, AutoRetryRidesOutATransientFailureWithQuickRepeats) {
    // The manifest and its signature fail once each and the manifest's first quick repeat too:
    // three quick repeats in all, the signature asked twice.
    keel::test::ContentServer server(Work() / "v2", keel::test::ContentFaults{.failFirst = 3});
    const Result result = Play(server.Port(), "--auto-retry 5");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Count(result.output, "keel-player: update failed: "), 0U) << "no step failed: " << result.output;
    EXPECT_EQ(Count(result.output, " s (quick repeat "), 3U) << result.output;
    EXPECT_EQ(server.Hits("Android/UpdateManifest.txt.sig"), 2);
    EXPECT_NE(result.output.find("logic-sample: running"), std::string::npos);
}

TEST_F(PlayerProcess, AutoRetryConfirmsTheDialogUntilTheServerAnswers) {
    // Each attempt asks the manifest and its signature together: the first attempt fails both and
    // the manifest's five quick repeats (7 requests), the second both (2): two failed attempts.
    keel::test::ContentServer server(Work() / "v2", keel::test::ContentFaults{.failFirst = 9});
    const Result result = Play(server.Port(), "--auto-retry 0.05");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Each failed step is one line, with its cause; the engine's own lines about it are not repeated.
    EXPECT_EQ(Count(result.output, "HTTP/1.1 500 Internal Server Error (remote manifest"), 2U) << result.output;
    EXPECT_EQ(Count(result.output, " s (quick repeat "), 5U) << result.output;
    EXPECT_EQ(Count(result.output, "keel-player: update failed: "), 2U) << result.output;
    EXPECT_EQ(Count(result.output, ": HTTP status); retrying in "), 2U) << result.output;
    EXPECT_EQ(Count(result.output, " s (1 of 10)"), 1U) << "the default limit: " << result.output;
    EXPECT_EQ(Count(result.output, " s (2 of 10)"), 1U) << result.output;
    EXPECT_NE(result.output.find("logic-sample: running"), std::string::npos);
}

// A step that keeps failing is retried with growing waits up to the limit (an option or a
// setting), then the player gives up with exit 1, naming the step and its cause.
TEST_F(PlayerProcess, AutoRetryGivesUpAfterItsLimitNamingTheStepAndItsCause) {
    const fs::path config = Work() / "retry-limit.json";
    WriteText(config, R"({"update": {"autoRetryLimit": 2}})");
    const struct {
        std::string options;
        int retries;
    } cases[] = {{"--auto-retry 0.01 --auto-retry-limit 3", 3}, {"--auto-retry 0.01 --config " + Quote(config), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        keel::test::ContentServer server(Work() / "v2", keel::test::ContentFaults{.failFirst = 1000});
        const Result result = Play(server.Port(), c.options);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        // The first attempt's quick repeats, then one request per attempt.
        EXPECT_EQ(server.Hits("Android/UpdateManifest.txt"),
                  c.retries + 1 + keel::AssetBundleUpdate::kUnattendedRepeats);
        EXPECT_EQ(Count(result.output, "; retrying in "), static_cast<size_t>(c.retries)) << result.output;
        EXPECT_NE(result.output.find(fmt::format("/Android/UpdateManifest.txt: HTTP status); giving up after {} "
                                                 "automatic retries",
                                                 c.retries)),
                  std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find("(remote manifest http://127.0.0.1:"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("load Assembly"), std::string::npos);
    }
}

// Everything but a bad option or setting that stops the player is its own failure (exit 4),
// never reported as a usage error; the message names it.
TEST_F(PlayerProcess, AFolderThatCannotBeOpenedIsThePlayersFailureNotAUsageError) {
    WriteText(Work() / "a-file", "not a folder");
    keel::test::ContentServer server(Work() / "v2");
    const Result result = RunCommand("timeout 60 " + PlayCommand(Work() / "v1/Android", server.Port(),
                                                                 "--script-name logic.so", Work() / "a-file/data"));
    EXPECT_EQ(result.exitCode, 4) << result.output;
    EXPECT_NE(result.output.find("keel-player: failed: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("a-file/data"), std::string::npos) << result.output;
    EXPECT_EQ(server.TotalHits(), 0);
}

// The colour at a pixel of a screenshot, against the template's colours (8 bits, rounded).
bool Shows(const keel::engine::Bitmap& frame, int x, int y, std::array<int, 3> rgb) {
    const uint8_t* p = frame.Pixel(x, y);
    return std::abs(p[0] - rgb[0]) <= 2 && std::abs(p[1] - rgb[1]) <= 2 && std::abs(p[2] - rgb[2]) <= 2;
}

TEST_F(PlayerProcess, ScreenshotsShowTheUpdateScreenAndTheRetryDialog) {
    // The first attempt fails past its quick repeats: the dialog shows once.
    keel::test::ContentServer server(Work() / "v2", keel::test::ContentFaults{.failFirst = 7});
    const fs::path shots = Work() / "shots";
    const Result result =
        Play(server.Port(), "--auto-retry 0.3 --screenshot " + Quote(shots) + " --every 3 --window-size 1280x720");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(shots)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 3U);
    // The first screenshot without the dialog (a failure can be shown from the first frame on).
    const auto dialogShown = [](const keel::engine::Bitmap& frame) { return Shows(frame, 345, 260, {41, 48, 69}); };
    auto first = keel::engine::ReadPngFile(files.front());
    for (const auto& file : files) {
        first = keel::engine::ReadPngFile(file);
        if (!dialogShown(first)) break;
    }
    EXPECT_EQ(first.width, 1280);
    EXPECT_TRUE(Shows(first, 5, 5, {20, 28, 46})) << "the update screen's background";
    const std::array<int, 3> track{51, 61, 84};
    EXPECT_TRUE(Shows(first, 160, 720 - 216 - 1, track) || Shows(first, 1110, 720 - 216 - 1, track))
        << "the progress bar's track";
    size_t dialogs = 0;
    for (const auto& file : files)
        if (dialogShown(keel::engine::ReadPngFile(file))) ++dialogs;
    EXPECT_GE(dialogs, 1U) << "the retry dialog's panel in one of " << files.size() << " screenshots";
}

TEST_F(PlayerProcess, BadOptionsAndSettingsStopBeforeAnyFrame) {
    EXPECT_EQ(RunCommand(std::string(KEEL_PLAYER_BIN) + " --frame-cap many").exitCode, 2);
    EXPECT_EQ(RunCommand(std::string(KEEL_PLAYER_BIN) + " --no-such-option").exitCode, 2);
    const fs::path config = Work() / "bad.json";
    WriteText(config, R"({"payloadCipher": {"key": "short"}})");
    const Result result = RunCommand(std::string(KEEL_PLAYER_BIN) + " --config " + Quote(config));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output.find("short"), std::string::npos) << "a key value must never be shown";
}

// Content the module cannot take over from: the player says why and exits 3 within a few frames
// instead of running an empty scene forever.
// A content change that puts another module in place of the sample's, under a root template that
// names only its one component.
std::function<void(const fs::path&)> WithModule(const char* module) {
    return [module](const fs::path& src) {
        fs::copy_file(module, src / "scripts_p/logic.so", fs::copy_options::overwrite_existing);
        WriteText(
            src / "prefab_p/canvas.template.json",
            R"({"name": "Canvas", "components": [{"type": "LogicSample"}, {"type": "UIRect"}, {"type": "Canvas"}]})");
        WriteText(src / "components.json", R"(["LogicSample"])");
    };
}

TEST_F(PlayerProcess, WithoutModuleOrCanvasThePlayerExits3NamingWhatIsMissing) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* scriptName;
        const char* expected;
    } cases[] = {
        {"no-scripts", [](const fs::path& src) { fs::remove_all(src / "scripts_p"); }, "logic.so",
         "scripts_p is not registered"},
        {"v1", [](const fs::path&) {}, "missing.so", "scripts_p holds no missing.so"},
        {"bad-module", [](const fs::path& src) { WriteText(src / "scripts_p/logic.so", "not a module"); }, "logic.so",
         "cannot load module logic.so: the image is not an ELF file"},
        {"no-canvas", [](const fs::path& src) { fs::remove(src / "prefab_p/canvas.template.json"); }, "logic.so",
         "Load prefab_p/Canvas Failed; prefab_p/Canvas cannot be loaded; no Canvas is created"},
        // A team's own module failing: the module and the exception, or the demangled symbol, are named.
        {"throwing-registration", WithModule(KEEL_TEST_LOGIC_THROWING_REGISTRATION), "logic.so",
         "logic.so threw while registering its components: no level table"},
        {"throwing-start", WithModule(KEEL_TEST_LOGIC_THROWING_START), "logic.so",
         "logic.so: Exception in Start of \"Canvas\": the level file is missing"},
        {"undefined-function", WithModule(KEEL_TEST_LOGIC_UNDEFINED), "logic.so",
         "cannot load module logic.so: undefined symbol: team::Score(int) (_ZN4team5ScoreEi)"},
    };
    for (const auto& c : cases) {
        const fs::path content = c.name == std::string("v1") ? Work() / "v1" : BuildVariant(c.name, c.change);
        keel::test::ContentServer server(content);
        const Result result =
            PlayContent(content / "Android", server.Port(), std::string("--script-name ") + c.scriptName);
        EXPECT_EQ(result.exitCode, 3) << c.name << "\n" << result.output;
        // The last line names the root cause, not what followed from it.
        EXPECT_NE(result.output.find(std::string("keel-player: the logic module did not take over: ") + c.expected),
                  std::string::npos)
            << c.name << "\n"
            << result.output;
        EXPECT_EQ(result.output.find("/proc/self/fd"), std::string::npos) << c.name << "\n" << result.output;
    }
}

// The metadata images of one player library rewritten as a module built against other libraries
// would carry them (the fingerprints made to match, as keel-module-images would write them).
std::function<void(const fs::path&)> WithLibrary(const std::string& library,
                                                 const std::function<void(keel::engine::MetadataImage&)>& change) {
    return [library, change](const fs::path& src) {
        for (const std::string& name : keel::AOTDefine::AOTMetaAssemblyNames()) {
            const std::string text = ReadText(src / "scripts_p" / name);
            auto parsed =
                keel::engine::ParseMetadataImage(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
            ASSERT_TRUE(parsed.image) << parsed.detail;
            keel::engine::MetadataImage image = *parsed.image;
            if (image.library != library) continue;
            change(image);
            image.fingerprint = keel::engine::ComputeAbiFingerprint(image.library, image.abi, image.headers);
            keel::test::WriteBytes(src / "scripts_p" / name, keel::engine::WriteMetadataImage(image));
        }
    };
}

// The first header of a library's image, in path order (the first one the check compares).
std::string FirstHeader(const fs::path& src, const std::string& name) {
    const std::string text = ReadText(src / "scripts_p" / name);
    const auto parsed =
        keel::engine::ParseMetadataImage(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return parsed.image && !parsed.image->headers.empty() ? parsed.image->headers.begin()->first : std::string();
}

// Requests the server saw for bundles (not the manifest and its signature).
int BundleRequests(const keel::test::ContentServer& server) {
    int requests = 0;
    for (const auto& [path, hits] : server.AllHits())
        if (path.find("AssetBundles/") != std::string::npos) requests += hits;
    return requests;
}

// A module built against other headers, in either direction, is never run. The manifest's ABI
// record refuses the release before any of it is fetched: with nothing else to run the player
// exits 3 naming the library and the first header that differs; an installed release keeps
// running.
TEST_F(PlayerProcess, AModuleBuiltAgainstOtherLibrariesIsNeverRun) {
    MakeSource(Work() / "src-abi-probe");
    const std::string header = FirstHeader(Work() / "src-abi-probe", "MyScripts.so");
    ASSERT_FALSE(header.empty());
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string expected;
    } cases[] = {
        // An old module on a new player: a header it was built against has changed since.
        {"abi-old-module",
         WithLibrary("keel_shell", [&](auto& image) { image.headers[header] = std::string(32, '0'); }),
         "keel_shell: header " + header + " has changed"},
        // A new module on an old player: it was built against a header this player lacks.
        {"abi-new-module",
         WithLibrary("keel_engine", [](auto& image) { image.headers["engine/core/Added.h"] = std::string(32, 'a'); }),
         "keel_engine: header engine/core/Added.h is gone"},
        {"abi-other-compiler", WithLibrary("keel_shell", [](auto& image) { image.abi = "another compiler"; }),
         "keel_shell: built with ABI \"another compiler\""},
    };
    const auto refusal = [](int version, const std::string& detail) {
        return fmt::format(
            "content version {} cannot run on this player: its logic module was built against other "
            "libraries (scripts_p: {}",
            version, detail);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Packaged and served alike: nothing this player can run.
        const fs::path content = BuildVariant(c.name, c.change);
        {
            keel::test::ContentServer server(content);
            const Result result = PlayContent(content / "Android", server.Port(), "--script-name logic.so");
            EXPECT_EQ(result.exitCode, 3) << result.output;
            EXPECT_NE(result.output.find("keel-player: the logic module did not take over: " + refusal(1, c.expected)),
                      std::string::npos)
                << result.output;
            EXPECT_EQ(BundleRequests(server), 0);
            EXPECT_EQ(result.output.find("load Assembly"), std::string::npos) << result.output;
            EXPECT_EQ(result.output.find("logic-sample:"), std::string::npos) << result.output;
        }
        // Over an installed release: that one keeps running, and nothing of the new one is fetched.
        const fs::path data = Work() / (std::string("data-") + c.name);
        const auto play = [&](keel::test::ContentServer& server) {
            return RunCommand("timeout 120 " +
                              PlayCommand(Work() / "v1/Android", server.Port(), "--script-name logic.so", data));
        };
        {
            keel::test::ContentServer server(Work() / "v2");
            ASSERT_EQ(play(server).exitCode, 0);
        }
        keel::test::ContentServer server(BuildVariant(std::string(c.name) + "-3", c.change, 3));
        const Result result = play(server);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(refusal(3, c.expected)), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Load From Cache"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("hello from content version 2"), std::string::npos) << result.output;
        EXPECT_EQ(BundleRequests(server), 0);
    }
}

// Content whose images are missing carries no ABI record for them: the images refuse the module
// as it is loaded, and their own log lines say so.
TEST_F(PlayerProcess, AModuleWithoutItsImagesIsRefusedAsItIsLoaded) {
    const fs::path content =
        BuildVariant("abi-no-image", [](const fs::path& src) { fs::remove(src / "scripts_p/MyScripts.so"); });
    keel::test::ContentServer server(content);
    const Result result = PlayContent(content / "Android", server.Port(), "--script-name logic.so");
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_NE(result.output.find("keel-player: the logic module did not take over: logic.so is not loaded: its "
                                 "metadata image MyScripts.so is missing"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("mode:SuperSet ret:BAD_IMAGE_FORMAT"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("load Assembly"), std::string::npos) << result.output;
}

// A release that fails its trial (module missing, throwing in its first frame or out of
// its first frames' updates, killed by a signal while on trial) is not run again: the next start falls back to the
// known-good version from the cache, saying why, and a later good release installs as usual.
TEST_F(PlayerProcess, ABrokenReleaseFallsBackToTheLastKnownGoodVersion) {
    const fs::path good4 = BuildVariant(
        "release-4", [](const fs::path& src) { WriteText(src / "ui_p/hello.txt", "hello from content version 4\n"); },
        4);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        int exitCode;
        std::string cause;
    } cases[] = {
        {"broken-no-module", [](const fs::path& src) { fs::remove(src / "scripts_p/logic.so"); }, 3,
         "scripts_p holds no logic.so"},
        {"broken-throwing-start", WithModule(KEEL_TEST_LOGIC_THROWING_START), 3,
         "logic.so: Exception in Start of \"Canvas\": the level file is missing"},
        {"broken-throwing-update", WithModule(KEEL_TEST_LOGIC_THROWING_UPDATE), 0,
         "logic.so threw in its first frames: Exception in Update of \"Canvas\": the first level did not load"},
        {"broken-crash", WithModule(KEEL_TEST_LOGIC_CRASHING_UPDATE), 128 + SIGKILL,
         "the player ended during its trial (it crashed or was killed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path broken = BuildVariant(c.name, c.change, 3);
        const fs::path data = Work() / (std::string("data-") + c.name);
        const auto play = [&](const fs::path& content) {
            keel::test::ContentServer server(content);
            return RunCommand("timeout 120 " +
                              PlayCommand(Work() / "v1/Android", server.Port(), "--script-name logic.so", data));
        };
        const Result installed = play(Work() / "v2");
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
        EXPECT_NE(installed.output.find("content version 2 is known good"), std::string::npos) << installed.output;

        const Result failing = play(broken);
        EXPECT_EQ(failing.exitCode, c.exitCode) << failing.output;

        const Result fallback = play(broken);
        EXPECT_EQ(fallback.exitCode, 0) << fallback.output;
        EXPECT_NE((failing.output + fallback.output).find("content version 3 failed its trial: " + c.cause),
                  std::string::npos)
            << failing.output << fallback.output;
        EXPECT_NE(fallback.output.find("falling back to the known-good content version 2: version 3 failed its "
                                       "trial: "),
                  std::string::npos)
            << fallback.output;
        EXPECT_NE(fallback.output.find(c.cause), std::string::npos) << fallback.output;
        EXPECT_NE(fallback.output.find("hello from content version 2"), std::string::npos) << fallback.output;
        EXPECT_EQ(fallback.output.find("Load From Remote"), std::string::npos) << "never installed again";

        // Still refused while the server offers it, without a new failure.
        const Result again = play(broken);
        EXPECT_EQ(again.exitCode, 0) << again.output;
        EXPECT_NE(again.output.find("falling back to the known-good content version 2"), std::string::npos);

        const Result fixed = play(good4);
        EXPECT_EQ(fixed.exitCode, 0) << fixed.output;
        EXPECT_NE(fixed.output.find("Load From Remote"), std::string::npos) << fixed.output;
        EXPECT_NE(fixed.output.find("hello from content version 4"), std::string::npos) << fixed.output;
        EXPECT_NE(fixed.output.find("content version 4 is known good"), std::string::npos) << fixed.output;
    }
}

// Without the server, an offline start does not run a failed release from the cache either: the
// known-good set starts in its place.
TEST_F(PlayerProcess, AnOfflineStartFallsBackFromAFailedRelease) {
    const fs::path broken = BuildVariant(
        "broken-no-module", [](const fs::path& src) { fs::remove(src / "scripts_p/logic.so"); }, 3);
    const fs::path config = Work() / "offline.json";
    WriteText(config, R"({"update": {"offlineStart": 1}})");
    const fs::path data = Work() / "data-offline-fallback";
    const auto play = [&](int port) {
        return RunCommand("timeout 120 " + PlayCommand(Work() / "v1/Android", port,
                                                       "--script-name logic.so --config " + Quote(config), data));
    };
    {
        keel::test::ContentServer good(Work() / "v2");
        ASSERT_EQ(play(good.Port()).exitCode, 0);
    }
    {
        keel::test::ContentServer bad(broken);
        ASSERT_EQ(play(bad.Port()).exitCode, 3);
    }
    const Result offline = play(FreeLoopbackPort());
    EXPECT_EQ(offline.exitCode, 0) << offline.output;
    EXPECT_NE(offline.output.find("falling back to the known-good content version 2: version 3 failed its trial: "
                                  "scripts_p holds no logic.so"),
              std::string::npos)
        << offline.output;
    EXPECT_NE(offline.output.find("offline start from the cache (version 2)"), std::string::npos) << offline.output;
    EXPECT_NE(offline.output.find("hello from content version 2"), std::string::npos) << offline.output;
}

// A release that ran its trial time is known good: a later crash does not make it fall back.
TEST_F(PlayerProcess, AReleaseThatRanItsTrialTimeIsKeptAfterALaterCrash) {
    const fs::path crashing = BuildVariant("broken-crash", WithModule(KEEL_TEST_LOGIC_CRASHING_UPDATE), 3);
    const fs::path config = Work() / "trial-0.json";
    WriteText(config, R"({"update": {"trialSeconds": 0}})");
    const fs::path data = Work() / "data-trial-0";
    for (int run = 0; run < 2; ++run) {
        keel::test::ContentServer server(crashing);
        const Result result =
            RunCommand("timeout 120 " + PlayCommand(Work() / "v1/Android", server.Port(),
                                                    "--script-name logic.so --config " + Quote(config), data));
        EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output;
        EXPECT_NE(result.output.find(run == 0 ? "Load From Remote" : "Load From Cache"), std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("failed its trial"), std::string::npos) << result.output;
    }
}

// With nothing known good to go back to, a failed release stops the player (exit 3) with its cause.
TEST_F(PlayerProcess, AFirstInstallOfABrokenReleaseExits3NamingTheCause) {
    const fs::path broken = BuildVariant(
        "broken-no-module", [](const fs::path& src) { fs::remove(src / "scripts_p/logic.so"); }, 3);
    const fs::path data = Work() / "data-first-broken";
    for (int run = 0; run < 2; ++run) {
        keel::test::ContentServer server(broken);
        const Result result = RunCommand(
            "timeout 120 " + PlayCommand(Work() / "v1/Android", server.Port(), "--script-name logic.so", data));
        EXPECT_EQ(result.exitCode, 3) << result.output;
        EXPECT_NE(result.output.find("scripts_p holds no logic.so"), std::string::npos) << result.output;
        if (run == 1) {
            EXPECT_NE(result.output.find("keel-player: the logic module did not take over: content version 3 failed "
                                         "its trial and no known-good version is installed: scripts_p holds no "
                                         "logic.so"),
                      std::string::npos)
                << result.output;
        }
    }
}

// Every usage error and every missing or malformed required setting ends with exit 2 and a
// message naming it, before any frame (no update is attempted: the server is never asked).
TEST_F(PlayerProcess, UsageErrorsAndRequiredSettingsExit2NamingTheSetting) {
    WriteText(Work() / "huge.json", R"({"frameCap": 1e999})");
    WriteText(Work() / "bad-syntax.json", R"({"frameCap": )");
    const std::string pub = " --public-key-file " + Quote(Work() / "content.pub");
    const std::string good = pub + " --update-url 127.0.0.1:1/download --script-name logic.so";
    const std::string packaged = " --packaged " + Quote(Work() / "v1/Android");
    const struct {
        std::string options;
        const char* expected;
    } cases[] = {
        {"--no-such-option", "--no-such-option"},
        {"--config " + Quote(Work() / "absent.json"), "absent.json"},
        {"--frame-cap many", "frameCap"},
        {"--frame-cap 99999999999" + good, "frameCap"},
        {"--config " + Quote(Work() / "huge.json") + good, "huge.json is not valid JSON"},
        {"--config " + Quote(Work() / "bad-syntax.json") + good, "bad-syntax.json is not valid JSON"},
        {pub + " --script-name logic.so", "setting Const.updateUrl is missing"},
        {pub + " --script-name logic.so --update-url http://127.0.0.1:1/download", "drop \"http://\""},
        {"--update-url 127.0.0.1:1/download --script-name logic.so", "setting contentPublicKey is missing"},
        {"--public-key hello --update-url 127.0.0.1:1/download --script-name logic.so",
         "setting contentPublicKey is not an Ed25519 public key"},
        {"--public-key-file " + Quote(Work() / "content.key") + " --update-url 127.0.0.1:1/download --script-name x",
         "holds a private key, not a public key"},
        {pub + " --update-url 127.0.0.1:1/download", "setting ScriptName is missing"},
        {good, "setting folders.packagedContent is missing"},
        {good + " --packaged /nope", "setting folders.packagedContent: /nope is not a folder"},
        {good + " --packaged " + Quote(Work()), "holds no UpdateManifest.txt"},
        {pub + " --script-name logic.so --update-url 'not a url'" + packaged,
         "setting Const.updateUrl is not host:port/path: \"not a url\""},
        {pub + " --script-name logic.so --update-url 127.0.0.1:99999" + packaged,
         "setting Const.updateUrl has a bad port \"99999\""},
        {pub + " --script-name logic.so --update-url 127.0.0.1:/download" + packaged, "has a bad port \"\""},
        {pub + " --script-name logic.so --update-url '127.0.0.1:1/a path'" + packaged, "a space or control character"},
        {good + packaged + " --auto-retry-limit 0", "update.autoRetryLimit"},
    };
    for (const auto& c : cases) {
        const Result result =
            RunCommand("timeout 60 " + std::string(KEEL_PLAYER_BIN) + " " + c.options + " </dev/null");
        EXPECT_EQ(result.exitCode, 2) << c.options << "\n" << result.output;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.options << "\n" << result.output;
        EXPECT_EQ(result.output.find("[INFO]"), std::string::npos) << "no frame may run: " << result.output;
    }
    const Result help = RunCommand(std::string(KEEL_PLAYER_BIN) + " --help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* line : {"Exit codes:", "  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "XDG_DATA_HOME"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line << "\n" << help.output;
}

// Without --data the player follows the desktop convention and writes nothing where it starts.
TEST_F(PlayerProcess, WithoutDataFolderTheXdgFoldersAreUsed) {
    keel::test::ContentServer server(Work() / "v2");
    const fs::path home = Work() / "home", start = Work() / "start", xdg = Work() / "xdg";
    fs::create_directories(start);
    const auto play = [&](const std::string& environment) {
        return RunCommand(fmt::format(
            "cd {} && env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME={} {} timeout 120 {} --packaged {} "
            "--public-key-file {} --script-name logic.so --update-url 127.0.0.1:{}/download/ashgrove --frame-cap 0 "
            "</dev/null",
            Quote(start), Quote(home), environment, KEEL_PLAYER_BIN, Quote(Work() / "v1/Android"),
            Quote(Work() / "content.pub"), server.Port()));
    };
    const Result result = play("");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(fs::exists(home / ".local/share/keel/prefs.sqlite"));
    EXPECT_TRUE(fs::exists(home / ".cache/keel/bundles/ui_p")) << "the changed bundle is cached";
    EXPECT_TRUE(fs::is_empty(start));

    const Result withXdg =
        play(fmt::format("XDG_DATA_HOME={} XDG_CACHE_HOME={}", Quote(xdg / "data"), Quote(xdg / "cache")));
    ASSERT_EQ(withXdg.exitCode, 0) << withXdg.output;
    EXPECT_TRUE(fs::exists(xdg / "data/keel/prefs.sqlite"));
    EXPECT_TRUE(fs::exists(xdg / "cache/keel/bundles/ui_p"));
}

TEST(PlayerExitCodes, EachCauseMapsToItsCode) {
    using keel::player::Exit;
    using keel::player::Stage;
    const struct {
        Stage stage;
        bool settingsError;
        Exit expected;
    } cases[] = {
        {Stage::Options, false, Exit::Usage}, {Stage::Options, true, Exit::Usage},
        {Stage::Services, true, Exit::Usage}, {Stage::Services, false, Exit::Failed},
        {Stage::Frames, true, Exit::Usage},   {Stage::Frames, false, Exit::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        const keel::SettingsError settings("setting x is missing");
        const std::runtime_error other("a frame went wrong");
        const std::exception& error = c.settingsError ? static_cast<const std::exception&>(settings) : other;
        EXPECT_EQ(keel::player::ExitFor(c.stage, error), c.expected);
    }
    // --help names every code once, in order.
    const std::string help = keel::player::ExitCodesText();
    for (int code = 0; code <= 4; ++code) EXPECT_EQ(Count(help, fmt::format("\n  {}  ", code)), 1U) << help;
}

}  // namespace
