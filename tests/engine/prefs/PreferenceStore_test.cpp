/*
 * Exercises a string key-value store kept in a single file: its basic operations, awkward keys and
 * values, refusal of unusable paths, the process-wide default store, and durability. Most tests
 * open a store on a path inside a temporary folder, and several open the same path again to see
 * what really reached the disk. The default store is shared state that outlives a test, so the
 * tests that use it close it before they end.
 */
#include "engine/prefs/PreferenceStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "engine/core/Application.h"
#include "engine/core/FileDescriptor.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path path_ = dir_ / "prefs.sqlite";
};

TEST_F(PreferenceStoreTest, SetGetHasDelete) {
    PreferenceStore store(path_);
    EXPECT_EQ(store.Get("k"), std::nullopt);
    EXPECT_EQ(store.Get("k", "fallback"), "fallback");
    EXPECT_FALSE(store.Has("k"));

    store.Set("k", "one");
    store.Set("k", "two");
    EXPECT_EQ(store.Get("k"), "two");
    EXPECT_EQ(store.Get("k", "fallback"), "two");
    EXPECT_TRUE(store.Has("k"));

    store.Delete("k");
    store.Delete("never there");
    EXPECT_FALSE(store.Has("k"));
}

TEST_F(PreferenceStoreTest, KeysAndValuesAreDataNeverSql) {
    // The length is given because construction from the bare literal would stop at the NUL and
    // leave just "a".
    const std::string withNul("a\0b", 3);
    const std::pair<std::string, std::string> entries[] = {
        {"quote'", "it's"},
        {"x'); DROP TABLE prefs; --", "still data"},
        {"", "empty key"},
        {"empty value", ""},
        {withNul, withNul},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xF0\x9F\x98\x80"},
        {"big", std::string(1 << 20, 'v')},
        {"?1", "?2"},
    };
    {
        // The inner scope closes this store before the file is opened again, so the values read
        // below come from the file.
        PreferenceStore store(path_);
        for (const auto& [key, value] : entries) store.Set(key, value);
    }
    PreferenceStore reopened(path_);
    for (const auto& [key, value] : entries) EXPECT_EQ(reopened.Get(key), value) << key;
    // Would be true if the key "a\0b" had been cut off at its NUL.
    EXPECT_FALSE(reopened.Has("a"));
}

TEST_F(PreferenceStoreTest, AFileThatIsNotAStoreIsRefusedAndLeftAlone) {
    const std::string text = "these are someone's notes, not a database\n";
    test::WriteText(path_, text);
    EXPECT_THROW(PreferenceStore{path_}, PreferenceStoreError);
    // Opening must fail without having written to the file first.
    EXPECT_EQ(test::ReadText(path_), text);
}

TEST_F(PreferenceStoreTest, AMissingFolderIsAClearError) {
    try {
        PreferenceStore store(dir_ / "no" / "such" / "prefs.sqlite");
        FAIL() << "opened";
    } catch (const PreferenceStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open preference store"), std::string::npos) << e.what();
    }
}

TEST_F(PreferenceStoreTest, TheDefaultStoreMustBeOpened) {
    // Starts from a closed default store, whatever ran earlier in the process.
    PreferenceStore::CloseDefault();
    EXPECT_THROW(PreferenceStore::Default(), PreferenceStoreError);
    PreferenceStore::OpenDefault(path_).Set("k", "v");
    EXPECT_EQ(PreferenceStore::Default().Get("k"), "v");
    EXPECT_EQ(PreferenceStore::Default().Path(), path_);
    PreferenceStore::CloseDefault();
    EXPECT_THROW(PreferenceStore::Default(), PreferenceStoreError);
}

TEST_F(PreferenceStoreTest, TheDefaultStoreLivesInThePersistentDataFolder) {
    const std::string before = Application::PersistentDataPath();
    Application::SetPersistentDataPath((dir_ / "persistent" / "keel").string());
    PreferenceStore::OpenDefault().Set("k", "v");
    // The path is put back before the checks. The store stays where it was opened, so changing the
    // folder afterwards must not move it.
    Application::SetPersistentDataPath(before);
    EXPECT_EQ(PreferenceStore::Default().Path(), dir_ / "persistent" / "keel" / PreferenceStore::kFileName);
    PreferenceStore::CloseDefault();
    EXPECT_EQ(PreferenceStore(dir_ / "persistent" / "keel" / PreferenceStore::kFileName).Get("k"), "v");
}

// A child process writes, reports each acknowledged write through a pipe, and is killed with
// SIGKILL right after the last one returns: nothing it was told is stored may be lost.
TEST_F(PreferenceStoreTest, AcknowledgedWritesSurviveAKilledProcess) {
    constexpr int kWrites = 50;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // After fork both processes hold both ends of the pipe; the child drops the one it does
        // not use.
        readEnd.Close();
        PreferenceStore store(path_);
        for (int i = 0; i < kWrites; ++i) {
            store.Set("key" + std::to_string(i), "value" + std::to_string(i));
            const char ack = 1;
            // _exit ends the child at once, so it does not go on to run the parent's test code or
            // exit handlers.
            if (write(writeEnd.Get(), &ack, 1) != 1) _exit(2);
        }
        store.Delete("key0");
        const char ack = 2;
        if (write(writeEnd.Get(), &ack, 1) != 1) _exit(2);
        // SIGKILL cannot be caught, so the store's destructor gets no chance to flush anything.
        // Whatever survives was already stored when Set or Delete returned.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    // Needed before the loop below: read reports end of file once no write end is open, so with
    // this copy left open the parent would wait forever.
    writeEnd.Close();
    int acks = 0;
    bool deleted = false;
    char ack = 0;
    while (read(readEnd.Get(), &ack, 1) == 1) {
        if (ack == 1) ++acks;
        if (ack == 2) deleted = true;
    }
    readEnd.Close();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Proves that the child died by the signal and did not leave through one of its _exit calls.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(acks, kWrites);
    ASSERT_TRUE(deleted);

    PreferenceStore store(path_);
    EXPECT_FALSE(store.Has("key0"));
    // Starts at 1 because key0 was the one deleted.
    for (int i = 1; i < kWrites; ++i) EXPECT_EQ(store.Get("key" + std::to_string(i)), "value" + std::to_string(i));
}

}  // namespace
}  // namespace keel::engine
