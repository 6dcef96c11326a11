// JSON files stay inside the data folder whatever links it holds: dangling links, links to
// folders, links swapped while files are written, and the open beneath the folder on its own
// (openat2, and the component walk of kernels without it).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/Application.h"
#include "shell/core/FilesJson.h"
#include "shell/core/detail/OpenBeneath.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;
using detail::Beneath;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// data/ is the data folder; outside/ beside it holds what must never be reached.
class DataLinks : public ::testing::Test {
protected:
    DataLinks() : before_(engine::Application::PersistentDataPath()) {
        fs::create_directories(data / "saves");
        fs::create_directories(outside);
        std::ofstream(outside / "kept.json") << "\"kept\"";
        std::ofstream(data / "saves" / "hero.json") << "1";
        engine::Application::SetPersistentDataPath(data.string());
    }
    ~DataLinks() override { engine::Application::SetPersistentDataPath(before_); }

    test::TempDir folder;
    const fs::path data = folder / "data";
    const fs::path outside = folder / "outside";
    test::LogCapture log;

private:
    std::string before_;
};

TEST_F(DataLinks, LinksLeadingOutAreRefusedAndNothingAppearsOutside) {
    fs::create_symlink(outside / "new.json", data / "dangling.json");
    fs::create_symlink("../outside/new2.json", data / "relative-dangling.json");
    fs::create_symlink(outside, data / "folder-link");
    fs::create_symlink(outside / "kept.json", data / "kept-link.json");
    const char* paths[] = {"dangling.json",         "relative-dangling.json", "folder-link",
                           "folder-link/new3.json", "kept-link.json",         "saves/../folder-link/new4.json"};
    for (const char* path : paths) {
        EXPECT_THROW(UtilsExtend::WriterDecoder(path, 5), std::invalid_argument) << path;
        EXPECT_THROW((void)UtilsExtend::FileDecoder<std::string>(path), std::invalid_argument) << path;
    }
    EXPECT_THROW((void)UtilsExtend::LoadAllFiles("folder-link", std::nullopt), std::invalid_argument);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "only kept.json";
    EXPECT_EQ(Slurp(outside / "kept.json"), "\"kept\"");
    EXPECT_FALSE(log->Contains("写入成功!!"));
}

TEST_F(DataLinks, ARelativeLinkThatStaysInsideIsFollowed) {
    fs::create_symlink("saves/hero.json", data / "alias.json");
    fs::create_symlink("saves", data / "saves-link");
    UtilsExtend::WriterDecoder("alias.json", 7);
    EXPECT_EQ(Slurp(data / "saves" / "hero.json"), "7");
    EXPECT_EQ(UtilsExtend::FileDecoder<int>("saves-link/hero.json"), 7);
    EXPECT_EQ(UtilsExtend::LoadAllFiles("saves-link", std::nullopt),
              std::vector<std::string>{(fs::weakly_canonical(data) / "saves" / "hero.json").string()});
}

TEST_F(DataLinks, ALinkSwappedWhileWritingNeverLetsAWriteOut) {
    std::ofstream(data / "inside.json") << "0";
    fs::create_symlink("inside.json", data / "swap.json");
    std::atomic<bool> stop{false};
    // Flips swap.json between a link to inside.json and one to outside/kept.json, each by an
    // atomic rename, as fast as it can.
    std::thread flipper([&] {
        for (bool out = true; !stop; out = !out) {
            std::error_code ec;
            fs::remove(data / "swap.next", ec);
            fs::create_symlink(out ? outside / "kept.json" : fs::path("inside.json"), data / "swap.next", ec);
            fs::rename(data / "swap.next", data / "swap.json", ec);
        }
    });
    int written = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) {
        try {
            UtilsExtend::WriterDecoder("swap.json", i);
            ++written;
        } catch (const std::invalid_argument&) {
            ++refused;
        } catch (const fs::filesystem_error&) {
            ++refused;  // swap.json missing for an instant on some file systems
        }
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(written + refused, 2000);
    EXPECT_EQ(Slurp(outside / "kept.json"), "\"kept\"");
}

// The open beneath a folder, on its own, for both ways of resolving.
TEST_F(DataLinks, OpenBeneathRefusesEveryWayOutByKernelAndByWalk) {
    fs::create_symlink("saves/hero.json", data / "alias.json");
    fs::create_symlink(outside / "none.json", data / "dangling.json");
    fs::create_symlink(outside, data / "folder-link");
    struct Case {
        const char* path;
        bool kernelOpens;  // openat2 follows relative links that stay inside
        bool walkOpens;    // the walk follows no link at all
    };
    const Case cases[] = {
        {"saves/hero.json", true, true},
        {"saves/./../saves/hero.json", true, true},
        {"alias.json", true, false},
        {"dangling.json", false, false},
        {"folder-link/kept.json", false, false},
        {"../outside/kept.json", false, false},
        {"saves/../../outside/kept.json", false, false},
    };
    for (const Case& c : cases) {
        for (const Beneath how : {Beneath::Kernel, Beneath::Walk}) {
            const bool opens = how == Beneath::Kernel ? c.kernelOpens : c.walkOpens;
            const char* mode = how == Beneath::Kernel ? "kernel" : "walk";
            if (opens) {
                EXPECT_GE(detail::OpenBeneath(data, c.path, O_RDONLY, how).Get(), 0) << c.path << " " << mode;
            } else {
                EXPECT_THROW(detail::OpenBeneath(data, c.path, O_WRONLY | O_CREAT, how), std::invalid_argument)
                    << c.path << " " << mode;
            }
        }
    }
    for (const Beneath how : {Beneath::Kernel, Beneath::Walk}) {
        EXPECT_THROW(detail::OpenBeneath(data, "saves/none.json", O_RDONLY, how), fs::filesystem_error);
        EXPECT_THROW(detail::OpenBeneath(data, (outside / "kept.json").string(), O_RDONLY, how), std::invalid_argument);
        EXPECT_THROW(detail::OpenBeneath(data, "", O_RDONLY, how), std::invalid_argument);
    }
    EXPECT_FALSE(fs::exists(outside / "none.json"));
}

}  // namespace
}  // namespace keel
