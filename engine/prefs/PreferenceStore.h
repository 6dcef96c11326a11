#pragma once
// The persistent preference store: text values by key in one SQLite file.
//
// Every Set and Delete is its own committed transaction, written with the WAL journal and
// synchronous=FULL, so it is on disk when the call returns: neither a killed process nor a power
// cut loses a write that was acknowledged. SQL is only ever run with bound parameters; keys and
// values may hold any bytes.
//
// Threads: main thread only, like the rest of the engine's services (the connection is not
// shared across threads and the statements are reused between calls).
//
// The application opens the process-wide store once at start-up, normally with OpenDefault(),
// which uses "prefs.sqlite" in Application::PersistentDataPath(); Default() then serves
// PlayerCache and the update engine. It is never opened implicitly, so nothing is written to a
// folder the program did not choose.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace keel::engine {

class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PreferenceStore {
public:
    // Opens (creating if needed) the store at path. The folder must exist. Throws
    // PreferenceStoreError when the file cannot be opened or is not a preference store; the file
    // is left as it was.
    explicit PreferenceStore(const std::filesystem::path& path);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    std::optional<std::string> Get(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view defaultValue) const;
    // Replaces any earlier value; durable on return.
    void Set(std::string_view key, std::string_view value);
    bool Has(std::string_view key) const;
    // No error when the key is absent; durable on return.
    void Delete(std::string_view key);

    const std::filesystem::path& Path() const { return path_; }

    // The process-wide store. OpenDefault replaces any store opened before (the no-argument form
    // opens kFileName in the persistent data folder, creating the folder); Default throws
    // PreferenceStoreError until one is open; CloseDefault closes it.
    static constexpr const char* kFileName = "prefs.sqlite";
    static PreferenceStore& OpenDefault();
    static PreferenceStore& OpenDefault(const std::filesystem::path& path);
    static PreferenceStore& Default();
    static void CloseDefault();

private:
    struct Statement;
    void Exec(const char* sql);
    [[noreturn]] void Fail(std::string_view what) const;

    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statement> get_;
    std::unique_ptr<Statement> set_;
    std::unique_ptr<Statement> delete_;
};

}  // namespace keel::engine
