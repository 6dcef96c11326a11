/*
 * Runs key lookups, upserts and deletions through three statements that are prepared once, at
 * opening, and reused. An operation takes a Scope on its statement, binds its text, steps it and
 * turns an unexpected result into PreferenceStoreError. Has and the defaulting Get both go through
 * the optional Get. One process-wide slot owns the default store, which has to be opened before
 * Default is called.
 */
#include "engine/prefs/PreferenceStore.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include "engine/core/Application.h"

namespace keel::engine {

// A prepared statement, reset and cleared after every use so that no call sees another's
// bindings.
struct PreferenceStore::Statement {
    sqlite3_stmt* stmt = nullptr;

    Statement(const PreferenceStore& store, const char* sql) {
        // The persistent flag tells SQLite that the statement will be kept for long. When
        // preparing fails SQLite leaves stmt null, so throwing from the constructor leaves nothing
        // to finalize.
        if (sqlite3_prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            store.Fail("cannot prepare a statement");
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, so the view need
    // not outlive the call, and the explicit size means no terminator is needed.
    void Bind(int index, std::string_view text) const {
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

    // Resets the statement on every way out of a call.
    class Scope {
    public:
        explicit Scope(const Statement& statement) : statement_(statement) {}
        // Resetting ends the read that a SELECT leaves open after its row; bindings survive a
        // reset and are cleared separately.
        ~Scope() {
            sqlite3_reset(statement_.stmt);
            sqlite3_clear_bindings(statement_.stmt);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const Statement& statement_;
    };
};

namespace {

// Built empty on first use, so it does not depend on the order in which globals are initialised.
std::unique_ptr<PreferenceStore>& DefaultSlot() {
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

}  // namespace

PreferenceStore::PreferenceStore(const std::filesystem::path& path) : path_(path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and must be
        // closed. The text is copied before closing because it belongs to the handle.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw PreferenceStoreError(fmt::format("cannot open preference store {}: {}", path.string(), message));
    }
    // The destructor does not run when a constructor throws, so the handler below does its work.
    // SQLite opens files lazily, so a file that is not a database is typically noticed only by
    // these statements.
    try {
        // Waits up to 5 seconds for another connection's lock before reporting the database busy.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID");
        get_ = std::make_unique<Statement>(*this, "SELECT value FROM prefs WHERE key = ?1");
        set_ = std::make_unique<Statement>(
            *this,
            "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        delete_ = std::make_unique<Statement>(*this, "DELETE FROM prefs WHERE key = ?1");
    } catch (...) {
        get_.reset();
        set_.reset();
        delete_.reset();
        sqlite3_close(db_);
        throw;
    }
}

PreferenceStore::~PreferenceStore() {
    // Statements go before the connection: sqlite3_close refuses to close while any are
    // unfinalized.
    get_.reset();
    set_.reset();
    delete_.reset();
    sqlite3_close(db_);
}

std::optional<std::string> PreferenceStore::Get(std::string_view key) const {
    const Statement::Scope use(*get_);
    get_->Bind(1, key);
    const int rc = sqlite3_step(get_->stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail("cannot read a preference");
    // The pointer is valid only until the statement is reset, so the result string is built before
    // the Scope ends. Taking the size from SQLite keeps embedded zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(get_->stmt, 0));
    const int size = sqlite3_column_bytes(get_->stmt, 0);
    return std::string(text != nullptr ? text : "", static_cast<size_t>(size));
}

std::string PreferenceStore::Get(std::string_view key, std::string_view defaultValue) const {
    auto value = Get(key);
    // The default stands in only for an absent key; a stored empty string is returned as it is.
    return value ? std::move(*value) : std::string(defaultValue);
}

void PreferenceStore::Set(std::string_view key, std::string_view value) {
    const Statement::Scope use(*set_);
    set_->Bind(1, key);
    set_->Bind(2, value);
    if (sqlite3_step(set_->stmt) != SQLITE_DONE) Fail("cannot write a preference");
}

bool PreferenceStore::Has(std::string_view key) const { return Get(key).has_value(); }

void PreferenceStore::Delete(std::string_view key) {
    const Statement::Scope use(*delete_);
    delete_->Bind(1, key);
    // Deleting an absent key also ends in SQLITE_DONE, so it is no error.
    if (sqlite3_step(delete_->stmt) != SQLITE_DONE) Fail("cannot delete a preference");
}

void PreferenceStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw PreferenceStoreError(fmt::format("preference store {}: {}", path_.string(), message));
    }
}

// sqlite3_errmsg describes the connection's latest call, so this must run before any other SQLite
// call, including the Scope's reset.
void PreferenceStore::Fail(std::string_view what) const {
    throw PreferenceStoreError(fmt::format("preference store {}: {}: {}", path_.string(), what, sqlite3_errmsg(db_)));
}

PreferenceStore& PreferenceStore::OpenDefault() {
    const std::filesystem::path folder = Application::PersistentDataPath();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw PreferenceStoreError(fmt::format("cannot create folder {}: {}", folder.string(), ec.message()));
    return OpenDefault(folder / kFileName);
}

PreferenceStore& PreferenceStore::OpenDefault(const std::filesystem::path& path) {
    // Opened before the slot is touched: if this throws, the earlier store stays in place. On
    // success the earlier one is destroyed, and references to it dangle.
    auto store = std::make_unique<PreferenceStore>(path);
    DefaultSlot() = std::move(store);
    return *DefaultSlot();
}

PreferenceStore& PreferenceStore::Default() {
    if (!DefaultSlot()) throw PreferenceStoreError("the preference store is not open");
    return *DefaultSlot();
}

// Does nothing when no store is open.
void PreferenceStore::CloseDefault() { DefaultSlot().reset(); }

}  // namespace keel::engine
