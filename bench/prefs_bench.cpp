// PreferenceStore writes and reads per second against bare sqlite3 with the same schema, pragmas
// (WAL, synchronous=FULL) and prepared statements: the cost of the store's own layer. Both run on
// a file in the system's temporary folder, so the figure depends on that file system's fsync.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/prefs/PreferenceStore.h"

namespace {

// A fresh database file, removed afterwards.
class TempFile {
public:
    TempFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keel-bench-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        path_ = dir_ / "prefs.sqlite";
    }
    ~TempFile() { std::filesystem::remove_all(dir_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

const std::string kValue(32, 'v');

std::string Key(int64_t i) { return "key" + std::to_string(i % 256); }

// A value that differs on every write: SQLite skips rewriting a row with identical content, so a
// repeated value would measure no write at all.
std::string Value(int64_t i) { return kValue + std::to_string(i); }

void BM_PreferenceStoreSet(benchmark::State& state) {
    const TempFile file;
    keel::engine::PreferenceStore store(file.Path());
    int64_t i = 0;
    for (auto _ : state) {
        store.Set(Key(i), Value(i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PreferenceStoreGet(benchmark::State& state) {
    const TempFile file;
    keel::engine::PreferenceStore store(file.Path());
    for (int64_t k = 0; k < 256; ++k) store.Set(Key(k), kValue);
    int64_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store.Get(Key(i++)));
    state.SetItemsProcessed(state.iterations());
}

// Bare sqlite3: the same table and pragmas, one prepared statement.
class BareDb {
public:
    explicit BareDb(const std::filesystem::path& path) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
    }
    ~BareDb() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    BareDb(const BareDb&) = delete;
    BareDb& operator=(const BareDb&) = delete;

    void Prepare(const char* sql) { sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr); }
    int Run(const std::string& key, const std::string* value) {
        sqlite3_bind_text(stmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value != nullptr)
            sqlite3_bind_text(stmt_, 2, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(stmt_, 0));
        sqlite3_reset(stmt_);
        return rc;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

void BM_PreferenceStoreSet_Baseline(benchmark::State& state) {
    const TempFile file;
    BareDb db(file.Path());
    db.Prepare(kUpsert);
    int64_t i = 0;
    for (auto _ : state) {
        const std::string value = Value(i);
        benchmark::DoNotOptimize(db.Run(Key(i), &value));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PreferenceStoreGet_Baseline(benchmark::State& state) {
    const TempFile file;
    {
        BareDb fill(file.Path());
        fill.Prepare(kUpsert);
        for (int64_t k = 0; k < 256; ++k) fill.Run(Key(k), &kValue);
    }
    BareDb db(file.Path());
    db.Prepare("SELECT value FROM prefs WHERE key = ?1");
    int64_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(db.Run(Key(i++), nullptr));
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PreferenceStoreSet)->UseRealTime();
BENCHMARK(BM_PreferenceStoreSet_Baseline)->UseRealTime();
BENCHMARK(BM_PreferenceStoreGet)->UseRealTime();
BENCHMARK(BM_PreferenceStoreGet_Baseline)->UseRealTime();
