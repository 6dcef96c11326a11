#include "engine/assets/BundleCache.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/core/FileDescriptor.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace keel::engine {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

// Entries are named by their hash exactly; temporary files and anything else are not versions.
bool IsVersionFile(const fs::directory_entry& entry) {
    const std::string file = entry.path().filename().string();
    const Hash128 hash = Hash128::Parse(file);
    return hash.IsValid() && hash.ToString() == file && entry.is_regular_file();
}

// Unique among concurrent writers of this process and of other processes.
std::string TempName(const Hash128& hash) {
    static std::atomic<uint64_t> counter{0};
    return fmt::format(".{}.{}.{}.tmp", hash.ToString(), ::getpid(), counter++);
}

}  // namespace

BundleCache::BundleCache(fs::path root) : root_(std::move(root)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) Log::Error("Bundle cache folder " + root_.string() + " cannot be created: " + ec.message());
}

bool BundleCache::IsValidBundleName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    });
}

bool BundleCache::Ready() const {
    std::error_code ec;
    return fs::is_directory(root_, ec);
}

std::vector<fs::path> BundleCache::CacheFolders() const {
    if (!Ready()) return {};
    return {root_};
}

std::optional<fs::path> BundleCache::Lookup(std::string_view name, const Hash128& hash) const {
    if (!IsValidBundleName(name) || !hash.IsValid()) return std::nullopt;
    fs::path path = root_ / std::string(name) / hash.ToString();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::optional<std::vector<uint8_t>> BundleCache::Read(std::string_view name, const Hash128& hash) const {
    const auto path = Lookup(name, hash);
    if (!path) return std::nullopt;
    FileDescriptor fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

std::vector<Hash128> BundleCache::Versions(std::string_view name) const {
    std::vector<Hash128> out;
    if (!IsValidBundleName(name)) return out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_ / std::string(name), ec))
        if (IsVersionFile(entry)) out.push_back(Hash128::Parse(entry.path().filename().string()));
    std::sort(out.begin(), out.end());
    return out;
}

struct BundleCache::PendingEntry::State {
    std::string name;
    Hash128 expected;
    fs::path folder;
    fs::path temp;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    std::optional<FileDescriptor> file;
    std::string error;
    bool done = false;

    void Fail(std::string why) {
        if (error.empty()) error = std::move(why);
    }
    void Discard() {
        file.reset();
        std::error_code ec;
        if (!temp.empty()) fs::remove(temp, ec);
        temp.clear();
    }
};

BundleCache::PendingEntry::PendingEntry(std::unique_ptr<State> state) : state_(std::move(state)) {}
BundleCache::PendingEntry::PendingEntry(PendingEntry&&) noexcept = default;
BundleCache::PendingEntry& BundleCache::PendingEntry::operator=(PendingEntry&&) noexcept = default;
BundleCache::PendingEntry::~PendingEntry() {
    if (state_) state_->Discard();
}

bool BundleCache::PendingEntry::Append(std::span<const uint8_t> bytes) {
    State& s = *state_;
    if (!s.error.empty() || s.done) return false;
    if (EVP_DigestUpdate(s.digest.get(), bytes.data(), bytes.size()) != 1) s.Fail("cannot hash " + s.name);
    if (s.error.empty() && !WriteAll(s.file->Get(), bytes)) s.Fail(SystemError("cannot write " + s.temp.string()));
    return s.error.empty();
}

BundleCache::StoreResult BundleCache::PendingEntry::Commit() {
    State& s = *state_;
    StoreResult result;
    if (s.done) s.Fail("bundle " + s.name + " was committed already");
    std::array<uint8_t, 32> digest{};
    if (s.error.empty() && EVP_DigestFinal_ex(s.digest.get(), digest.data(), nullptr) != 1)
        s.Fail("cannot hash " + s.name);
    const Hash128 actual(std::span<const uint8_t, 16>(digest.data(), 16));
    if (s.error.empty() && actual != s.expected)
        s.Fail("hash mismatch for bundle " + s.name + ": expected " + s.expected.ToString() + ", got " +
               actual.ToString());
    if (s.error.empty() && !(::fsync(s.file->Get()) == 0 && s.file->Close()))
        s.Fail(SystemError("cannot write " + s.temp.string()));
    const fs::path target = s.folder / s.expected.ToString();
    if (s.error.empty() && ::rename(s.temp.c_str(), target.c_str()) != 0)
        s.Fail(SystemError("cannot rename " + s.temp.string()));
    s.done = true;
    if (!s.error.empty()) {
        s.Discard();
        result.error = s.error;
        return result;
    }
    // The folders are not flushed: an entry whose rename a power cut undoes is only missing, and a
    // missing entry is fetched again. What must never happen, a wrong file under a valid hash, the
    // flushed file before the rename (and the hash check on every read) rules out.
    s.temp.clear();
    result.ok = true;
    result.path = target;
    return result;
}

BundleCache::PendingEntry BundleCache::BeginStore(std::string_view name, const Hash128& hash) {
    auto state = std::make_unique<PendingEntry::State>();
    state->name = name;
    state->expected = hash;
    if (!IsValidBundleName(name)) {
        state->Fail("invalid bundle name '" + std::string(name) + "'");
        return PendingEntry(std::move(state));
    }
    if (!state->digest || EVP_DigestInit_ex(state->digest.get(), EVP_sha256(), nullptr) != 1)
        state->Fail("cannot hash " + state->name);
    state->folder = root_ / std::string(name);
    std::error_code ec;
    fs::create_directories(state->folder, ec);
    if (ec) state->Fail("cannot create cache folder " + state->folder.string() + ": " + ec.message());
    if (!state->error.empty()) return PendingEntry(std::move(state));
    state->temp = state->folder / TempName(hash);
    state->file.emplace(::open(state->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (state->file->Get() < 0) {
        state->Fail(SystemError("cannot create " + state->temp.string()));
        state->temp.clear();
    }
    return PendingEntry(std::move(state));
}

BundleCache::StoreResult BundleCache::Store(std::string_view name, const Hash128& hash,
                                            std::span<const uint8_t> bytes) {
    PendingEntry entry = BeginStore(name, hash);
    entry.Append(bytes);
    return entry.Commit();
}

size_t BundleCache::RemoveOtherVersions(std::string_view name, const Hash128& keep) {
    if (!IsValidBundleName(name)) return 0;
    size_t removed = 0;
    for (const Hash128& version : Versions(name)) {
        if (version == keep) continue;
        std::error_code ec;
        if (fs::remove(root_ / std::string(name) / version.ToString(), ec)) ++removed;
    }
    return removed;
}

bool BundleCache::ClearAll() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        if (removeError) Log::Error("Cannot clear " + entry.path().string() + ": " + removeError.message());
    }
    return Ready() && fs::is_empty(root_, ec);
}

}  // namespace keel::engine
