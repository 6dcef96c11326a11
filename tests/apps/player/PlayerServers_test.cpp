// keel-player against several keel-serve processes: one down, one answering 503, one slow; the
// update completes from the one that answers, with the requests each server saw. Also the
// player's side of expiry and key rotation: an expired manifest ends the run as a failed step,
// and a manifest signed by a rotated key is taken with the list it carries, kept in --data.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/ContentSignature.h"
#include "shell/startup/ManifestExpiry.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using keel::test::CommandResult;
using keel::test::ReadText;
using keel::test::RunCommand;
using keel::test::WriteText;

// Paths reach the tools inside one shell command string, so each goes through here; a temp path
// with a space would otherwise split into two arguments.
std::string Quote(const fs::path& path) { return keel::test::ShellQuote(path.string()); }

// Counts occurrences that do not overlap, since each search resumes after the whole match: "aa" in
// "aaaa" is found at 0 and 2, giving 2. The part must not be empty, because the search would then
// never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// One keel-serve process serving root with the given fault options; its request lines go to a
// file. Stopped (SIGTERM) when the object goes.
class ServeProcess {
public:
    // Returns once the port is known or 20 seconds have passed. A server that never came up leaves
    // Port() at 0, so tests check it before relying on the server.
    ServeProcess(const fs::path& root, const fs::path& log, const std::vector<std::string>& options) : log_(log) {
        pid_ = fork();
        if (pid_ == 0) {
            // Port 0 lets the system pick a free port, which is why the real one has to be read
            // back from the log.
            std::vector<std::string> args = {KEEL_SERVE_BIN, "--root", root.string(), "--port", "0"};
            args.insert(args.end(), options.begin(), options.end());
            // execv wants a null-terminated array of mutable char pointers. They point into the
            // strings of args, which must not change once this array is being filled.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // Only the child's stdout is redirected, before exec, so the server inherits it.
            // Failure leaves through _exit, which skips the exit handlers and stream buffers
            // copied from the test process.
            if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The first line is the port; it is printed once the server listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The server is another process, so its log is polled and opened afresh each time; the
        // file may not exist yet on the first rounds.
        while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(log_);
            std::string line;
            // A line that ends at end of file has no newline yet and may be half written: "80" of
            // "8080\n" sets eof and is read again on the next round.
            if (std::getline(in, line) && !in.eof()) port_ = std::stoi(line);
            if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~ServeProcess() { Stop(); }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    void Stop() {
        // Makes a second Stop, such as the destructor's after an explicit one, do nothing. It also
        // keeps 0 and -1 away from kill, where they would signal the process group or every
        // process allowed.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // Waiting reaps the child and ensures it is gone on return, so its port no longer accepts
        // connections.
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    int Port() const { return port_; }
    std::string Address() const { return fmt::format("127.0.0.1:{}/download/ashgrove", port_); }
    // The request lines after the port line ("GET /download/ashgrove/Android/UpdateManifest.txt 200 …").
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(log_));
        std::string line;
        // Drops the port line, so the sizes tests compare count requests alone.
        std::getline(in, line);
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    // Stays 0 until the port line is read, and keeps its value after Stop.
    int port_ = 0;
};

// Content version 1 (packaged) and 2 (ui_p changed), signed by the root key, built once.
class PlayerServers : public ::testing::Test {
protected:
    // Leaves in the work folder the key pairs content and release2, the sources src1 and src2 and
    // the builds v1 and v2. Tests share these and put their own variants under other names.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<keel::test::TempDir>();
        ASSERT_EQ(Tool("keygen --out " + Quote(Work() / "content")).exitCode, 0);
        ASSERT_EQ(Tool("keygen --out " + Quote(Work() / "release2")).exitCode, 0);
        for (int version : {1, 2}) {
            const fs::path source = Work() / fmt::format("src{}", version);
            // Each version gets its own copy of the sources, so the edit for version 2 touches
            // neither version 1 nor the source tree.
            fs::copy(fs::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/demo-content", source,
                     fs::copy_options::recursive);
            fs::create_directories(source / "scripts_p");
            fs::copy_file(KEEL_LOGIC_MODULE, source / "scripts_p/logic.so");
            // Has to run before the build, which takes the scripts_p folder as it then stands.
            ASSERT_EQ(RunCommand(std::string(KEEL_LOGIC_IMAGES_BIN) + " " + Quote(source / "scripts_p")).exitCode, 0);
            // The only difference between the two source trees, so an update from 1 to 2 has one
            // bundle to fetch.
            if (version == 2) WriteText(source / "ui_p/hello.txt", "hello from content version 2\n");
            const auto built =
                Tool(fmt::format("build {} --version {} --out {} --key {}", Quote(source), version,
                                 Quote(Work() / fmt::format("v{}", version)), Quote(Work() / "content.key")));
            ASSERT_EQ(built.exitCode, 0) << built.output;
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static CommandResult Tool(const std::string& args) {
        return RunCommand(std::string(KEEL_CONTENT_BIN) + " " + args);
    }
    static fs::path Work() { return dir_->Path(); }
    fs::path Data() const { return Work() / fmt::format("data{}", runs_); }

    // The player with the packaged version 1 against the servers, in a fresh data folder.
    CommandResult Play(const std::string& servers, const std::string& options = "") {
        // Raised before the command is built, so Data() names the same folder inside this call and
        // after it, until the next Play.
        ++runs_;
        // A player that hangs is ended by timeout after 120 seconds with exit code 124, which none
        // of the tests expects. Standard input is empty, so nothing can wait for typing.
        return RunCommand("timeout 120 " + std::string(KEEL_PLAYER_BIN) + " --packaged " +
                          Quote(Work() / "v1/Android") + " --data " + Quote(Data()) + " --public-key-file " +
                          Quote(Work() / "content.pub") + " --ip-url 127.0.0.1:9000 --update-url " +
                          keel::test::ShellQuote(servers) + " --frame-cap 0 --script-name logic.so " + options +
                          " </dev/null");
    }
    std::unique_ptr<ServeProcess> Serve(const fs::path& root, const std::vector<std::string>& options = {}) {
        return std::make_unique<ServeProcess>(root, Work() / fmt::format("serve{}.log", ++serves_), options);
    }
    // A copy of version 2 whose manifest is replaced by `manifest`, signed with the key file.
    static fs::path Resigned(const std::string& name, const std::string& manifest, const fs::path& key) {
        const fs::path copy = Work() / name;
        // Clears what an earlier call with this name left, since the recursive copy fails on files
        // that already exist.
        fs::remove_all(copy);
        fs::copy(Work() / "v2", copy, fs::copy_options::recursive);
        WriteText(copy / "Android/UpdateManifest.txt", manifest);
        // Signs exactly the text written above, so the signature matches and a test sees the
        // effect of the manifest's content, not of a bad signature.
        WriteText(copy / "Android/UpdateManifest.txt.sig",
                  keel::engine::ContentSignature::Sign(ReadText(key), manifest));
        return copy;
    }

    static inline std::unique_ptr<keel::test::TempDir> dir_;
    int runs_ = 0;
    int serves_ = 0;
};

TEST_F(PlayerServers, OneDownOneAnswering503AndOneSlowTheUpdateCompletesFromTheSlowOne) {
    // Started only to obtain a real port, then stopped, so that connecting to it is refused.
    auto down = Serve(Work() / "v2");
    const std::string downAddress = down->Address();
    down->Stop();
    auto unavailable = Serve(Work() / "v2", {"--status", "503"});
    auto slow = Serve(Work() / "v2", {"--latency-ms", "200"});
    ASSERT_NE(unavailable->Port(), 0);
    ASSERT_NE(slow->Port(), 0);

    // The order matters: the player has to pass the two failing servers before it reaches the slow
    // one.
    const auto result = Play(downAddress + " | " + unavailable->Address() + " | " + slow->Address());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("logic-sample: ui_p/hello.txt says \"hello from content version 2\""),
              std::string::npos)
        << result.output;
    // Three servers with the last one answering means two moves to a next server.
    EXPECT_EQ(Count(result.output, "trying the next content server"), 2U) << result.output;
    EXPECT_EQ(Count(result.output, "update failed"), 0U) << "no dialog: " << result.output;
    // Requests per server: the down one none (it refuses the connection), the 503 one the first
    // manifest request and its signature's (asked together), the slow one all the rest: the
    // manifest, its signature and the one changed bundle (the others come from the package).
    auto refused = unavailable->Requests();
    // Stops the test here on a wrong size, since the lines below index both entries.
    ASSERT_EQ(refused.size(), 2U) << ::testing::PrintToString(refused);
    // The two requests may be logged in either order. Sorted, the manifest comes first, because
    // the space after ".txt" sorts before the dot of ".txt.sig".
    std::sort(refused.begin(), refused.end());
    EXPECT_TRUE(refused[0].starts_with("GET /download/ashgrove/Android/UpdateManifest.txt 503")) << refused[0];
    EXPECT_TRUE(refused[1].starts_with("GET /download/ashgrove/Android/UpdateManifest.txt.sig 503")) << refused[1];
    const auto answered = slow->Requests();
    EXPECT_EQ(answered.size(), 3U) << ::testing::PrintToString(answered);
    EXPECT_EQ(Count(::testing::PrintToString(answered), "/Android/AssetBundles/ui_p 200"), 1U)
        << ::testing::PrintToString(answered);
}

TEST_F(PlayerServers, WhenEveryServerFailsTheStepIsReportedOnce) {
    // The two servers answer with different codes, so the reported failure shows which of them it
    // came from.
    auto one = Serve(Work() / "v2", {"--status", "503"});
    auto two = Serve(Work() / "v2", {"--status", "502"});
    const auto result = Play(one->Address() + "|" + two->Address());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(Count(result.output, "keel-player: update failed: "), 1U) << result.output;
    EXPECT_NE(result.output.find("502"), std::string::npos) << "the last server's failure: " << result.output;
    // The manifest and its signature, asked together, of each.
    EXPECT_EQ(one->Requests().size(), 2U);
    EXPECT_EQ(two->Requests().size(), 2U);
}

TEST_F(PlayerServers, EachServerOfTheListMustBeAnAddress) {
    // A bad entry after a good one, an entry with a scheme, and a list of blanks only. Exit code 2
    // marks a refused setting, where a failed update step gives 1.
    const std::pair<const char*, const char*> lists[] = {
        {"127.0.0.1:1/a | bad host!/b", "setting Const.updateUrl is not host:port/path: \"bad host!/b\""},
        {"127.0.0.1:1/a|http://b/c", "without a scheme"},
        {" | ", "setting Const.updateUrl is missing"},
    };
    for (const auto& [list, message] : lists) {
        SCOPED_TRACE(list);
        const auto result = Play(list);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    }
}

TEST_F(PlayerServers, AnExpiredManifestIsAFailedStepAndAnUnexpiredOneInstalls) {
    const std::string manifest = ReadText(Work() / "v2/Android/UpdateManifest.txt");
    // Read once, so the time signed into the manifest and the time looked for in the output are
    // the same.
    const keel::ManifestTime now = keel::ManifestNow();
    const fs::path expired =
        Resigned("expired", keel::WithManifestExpiry(manifest, now - std::chrono::hours(2)), Work() / "content.key");
    auto server = Serve(expired);
    auto result = Play(server->Address());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(
        result.output.find("content manifest expired at " + keel::FormatManifestTime(now - std::chrono::hours(2))),
        std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("load Assembly"), std::string::npos);

    // Same content, key and server options as the expired copy with only the expiry moved, which
    // ties the failure above to the expiry. Two hours either way leaves ample room for the run
    // itself.
    const fs::path fresh =
        Resigned("fresh", keel::WithManifestExpiry(manifest, now + std::chrono::hours(2)), Work() / "content.key");
    auto freshServer = Serve(fresh);
    result = Play(freshServer->Address());
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(PlayerServers, AManifestSignedByARotatedKeyIsTakenWithItsListKeptInTheDataFolder) {
    const fs::path list = Work() / "lists/ContentKeys.txt";
    // The root key signs a list naming release2's public key. Play hands the player content.pub
    // alone, so this list is its only link to the new key.
    ASSERT_EQ(Tool(fmt::format("keys --sequence 1 --root-key {} --pub {} --out {}", Quote(Work() / "content.key"),
                               Quote(Work() / "release2.pub"), Quote(list)))
                  .exitCode,
              0);
    const fs::path out = Work() / "rotated";
    // Signed by release2 instead of the root key, with the list built in beside the content.
    const auto built = Tool(fmt::format("build {} --version 2 --out {} --key {} --key-list {}", Quote(Work() / "src2"),
                                        Quote(out), Quote(Work() / "release2.key"), Quote(list)));
    ASSERT_EQ(built.exitCode, 0) << built.output;
    auto server = Serve(out);
    const auto result = Play(server->Address());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("content key list 1 in force (1 key)"), std::string::npos) << result.output;
    // Data() still names the folder of the Play above, as no other run followed.
    EXPECT_TRUE(fs::exists(Data() / "ContentKeys.txt")) << "kept in the data folder";
}

}  // namespace
