#include "engine/assets/BundleCache.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/core/FileDescriptor.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace keel::engine {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes bytes at offset (a resumed partial continues at its end).
bool WriteAll(int fd, std::span<const uint8_t> bytes, uint64_t offset = 0) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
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

// The writer's process id of a temporary file name (".<hash>.<pid>.<n>.tmp"), or none.
std::optional<pid_t> WriterOf(std::string_view file) {
    if (!file.starts_with('.') || !file.ends_with(".tmp")) return std::nullopt;
    const size_t first = file.find('.', 1);
    const size_t second = first == std::string_view::npos ? first : file.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(file.data() + first + 1, file.data() + second, pid);
    if (ec != std::errc() || end != file.data() + second || pid <= 0) return std::nullopt;
    return pid;
}

bool Running(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::string_view kValidatorSuffix = ".validator";

fs::path PartialPath(const fs::path& folder, const Hash128& hash) {
    return folder / ("." + hash.ToString() + std::string(kPartialSuffix));
}

fs::path ValidatorPath(const fs::path& folder, const Hash128& hash) {
    return folder / ("." + hash.ToString() + std::string(kValidatorSuffix));
}

// The version of a ".<hash><suffix>" file name, or none.
std::optional<Hash128> VersionOfHidden(std::string_view file, std::string_view suffix) {
    if (!file.starts_with('.') || !file.ends_with(suffix)) return std::nullopt;
    const std::string_view digits = file.substr(1, file.size() - 1 - suffix.size());
    const Hash128 hash = Hash128::Parse(digits);
    if (!hash.IsValid() || hash.ToString() != digits) return std::nullopt;
    return hash;
}

// A validator goes into a request header: one line of printable characters only.
bool IsUsableValidator(std::string_view validator) {
    return validator.size() <= 256 &&
           std::all_of(validator.begin(), validator.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::optional<std::string> ReadValidator(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    char text[257];
    const ssize_t n = ::read(fd.Get(), text, sizeof text);
    if (n < 0 || n == sizeof text) return std::nullopt;
    std::string validator(text, static_cast<size_t>(n));
    if (!IsUsableValidator(validator)) return std::nullopt;
    return validator;
}

// True when fd is still the file at path (not one a finished writer renamed or removed).
bool IsFileAt(int fd, const fs::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Removes a partial and its sidecar unless a running writer holds it; true when it went.
bool RemovePartialUnlessLocked(const fs::path& folder, const Hash128& hash) {
    const fs::path partial = PartialPath(folder, hash);
    FileDescriptor fd(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() >= 0 && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    std::error_code ec;
    fs::remove(ValidatorPath(folder, hash), ec);
    return fd.Get() >= 0 && fs::remove(partial, ec);
}

// What tells a file apart from a rewritten one without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

Hash128 FinalHash(EVP_MD_CTX* digest, bool& ok) {
    std::array<uint8_t, 32> bytes{};
    ok = EVP_DigestFinal_ex(digest, bytes.data(), nullptr) == 1;
    return Hash128(std::span<const uint8_t, 16>(bytes.data(), 16));
}

using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Digest NewSha256() {
    Digest digest{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    if (digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) digest.reset();
    return digest;
}

Status StoreFailure(std::string text) { return Status::Fail(FailureCause::StoreFailed, std::move(text)); }

// Flushes waited for at once by one Flush.
constexpr size_t kFlushThreads = 16;

// Starts writing the file's dirty pages to the disk without waiting for them, so that a later
// flush finds most of them written already.
void StartWriteback(int fd) {
#ifdef __linux__
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

}  // namespace

// Entries committed since the last flush: their files, and the folders that name them.
class BundleCache::Unflushed {
public:
    explicit Unflushed(fs::path root) : root_(std::move(root)) {}
    void Note(const fs::path& file) {
        std::lock_guard lock(mutex_);
        files_.push_back(file);
        folders_.insert(file.parent_path());
    }
    bool Any() const {
        std::lock_guard lock(mutex_);
        return !files_.empty() || !folders_.empty();
    }
    // The files' bytes and the folders that name them (and the root naming the folders), all at
    // once: their order does not matter, as a name that outlives a power cut over bytes that did
    // not is never served (the entry is hashed again). Once this returns ok, a power cut keeps
    // every entry noted before the call, whole.
    Status Flush() {
        std::vector<fs::path> files;
        std::set<fs::path> folders;
        {
            std::lock_guard lock(mutex_);
            files.swap(files_);
            folders.swap(folders_);
        }
        if (files.empty() && folders.empty()) return {};
        folders.insert(root_);
        std::vector<Target> targets;
        for (const fs::path& file : files) targets.push_back({file, false});
        for (const fs::path& folder : folders) targets.push_back({folder, true});
        Status status;
        const std::vector<Target> failed = SyncAll(targets, status);
        if (!status) {
            // What was not flushed waits for the next call, with every folder.
            std::lock_guard lock(mutex_);
            for (const Target& target : failed)
                if (!target.folder) files_.push_back(target.path);
            folders_.merge(folders);
        }
        return status;
    }

private:
    struct Target {
        fs::path path;
        bool folder = false;
    };

    // Flushed a few at once: the disk answers waits that come together with one flush of its
    // cache, where one after the other each waits for a flush of its own. The targets that
    // failed, with the first failure in status.
    static std::vector<Target> SyncAll(const std::vector<Target>& targets, Status& status) {
        std::vector<Target> failed;
        std::mutex mutex;
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i = next++; i < targets.size(); i = next++) {
                if (Status synced = Sync(targets[i].path, targets[i].folder); !synced) {
                    std::lock_guard lock(mutex);
                    failed.push_back(targets[i]);
                    if (status) status = std::move(synced);
                }
            }
        };
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < std::min(targets.size(), kFlushThreads); ++i) helpers.emplace_back(work);
        work();
        for (auto& helper : helpers) helper.join();
        return failed;
    }

    // An entry removed since its commit needs nothing (and is not there to be named).
    static Status Sync(const fs::path& path, bool folder) {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
        if (fd.Get() < 0 && errno == ENOENT) return {};
        if (fd.Get() < 0 || (folder ? ::fsync(fd.Get()) : ::fdatasync(fd.Get())) != 0)
            return StoreFailure(SystemError("cannot flush " + path.string()));
        return {};
    }

    fs::path root_;
    mutable std::mutex mutex_;
    std::vector<fs::path> files_;
    std::set<fs::path> folders_;
};

// Entries this process wrote or verified, with the identity their file had then.
class BundleCache::KnownGood {
public:
    void Note(const fs::path& path, const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        known_[path.string()] = identity;
    }
    bool Matches(const fs::path& path, const FileIdentity& identity) const {
        std::lock_guard lock(mutex_);
        const auto it = known_.find(path.string());
        return it != known_.end() && it->second == identity;
    }
    void Forget(const fs::path& path) {
        std::lock_guard lock(mutex_);
        known_.erase(path.string());
    }
    void ForgetAll() {
        std::lock_guard lock(mutex_);
        known_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, FileIdentity> known_;
};

BundleCache::BundleCache(fs::path root)
    : root_(std::move(root)), known_(std::make_shared<KnownGood>()), unflushed_(std::make_shared<Unflushed>(root_)) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) Log::Error("Bundle cache folder " + root_.string() + " cannot be created: " + ec.message());
}

BundleCache::~BundleCache() = default;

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

std::optional<fs::path> BundleCache::Verified(std::string_view name, const Hash128& hash) const {
    auto path = Lookup(name, hash);
    if (!path) return std::nullopt;
    FileDescriptor fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::nullopt;
    const auto identity = IdentityOf(fd.Get());
    if (!identity) return std::nullopt;
    if (known_->Matches(*path, *identity)) return path;
    Digest digest = NewSha256();
    if (!digest) return std::nullopt;
    std::vector<uint8_t> chunk(size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<size_t>(n)) != 1) return std::nullopt;
    }
    bool ok = false;
    if (FinalHash(digest.get(), ok) != hash || !ok) {
        known_->Forget(*path);
        return std::nullopt;
    }
    known_->Note(*path, *identity);
    return path;
}

std::optional<std::vector<uint8_t>> BundleCache::Read(std::string_view name, const Hash128& hash) const {
    const auto path = Verified(name, hash);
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
    Hash128 received;
    fs::path folder;
    fs::path temp;
    fs::path target;
    Digest digest = NewSha256();
    std::optional<FileDescriptor> file;
    std::shared_ptr<KnownGood> known;
    std::shared_ptr<Unflushed> unflushed;
    Status status;  // the first failure, or ok
    bool done = false;
    // A resumable entry writes the version's partial (temp), locked, with its sidecar.
    bool resumable = false;
    bool abandoned = false;
    fs::path sidecar;
    bool sidecarWritten = false;
    std::string validator;
    uint64_t offset = 0;   // bytes of an earlier attempt
    uint64_t written = 0;  // bytes in the file
    // The folder and file are made on first use, on whichever thread feeds the entry, so that
    // beginning an entry (on the main thread) touches no disk.
    bool opened = false;
    bool wantsPartial = false;
    bool rewound = false;  // Rewind came before Open: the body starts at byte 0

    void Open() {
        if (opened) return;
        opened = true;
        if (!status) return;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            Fail(StoreFailure("cannot create cache folder " + folder.string() + ": " + ec.message()));
            return;
        }
        if (!wantsPartial || !OpenPartial()) OpenPrivate();
    }
    // Claims the version's partial, continuing what an earlier attempt left; false when another
    // writer holds it (or one that finished renamed it away): this one then writes on its own.
    bool OpenPartial() {
        const fs::path partial = PartialPath(folder, expected);
        FileDescriptor fd(::open(partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !IsFileAt(fd.Get(), partial)) return false;
        resumable = true;
        temp = partial;
        sidecar = ValidatorPath(folder, expected);
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) info.st_size = -1;
        // A body that started at byte 0 before the entry opened continues nothing.
        const auto kept = info.st_size > 0 && !rewound ? ReadValidator(sidecar) : std::nullopt;
        if (kept) {
            validator = *kept;
            offset = written = static_cast<uint64_t>(info.st_size);
            sidecarWritten = true;
        } else if (info.st_size != 0 && ::ftruncate(fd.Get(), 0) != 0) {
            Fail(StoreFailure(SystemError("cannot truncate " + partial.string())));
        }
        file.emplace(std::move(fd));
        return true;
    }
    void OpenPrivate() {
        temp = folder / TempName(expected);
        file.emplace(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file->Get() < 0) {
            Fail(StoreFailure(SystemError("cannot create " + temp.string())));
            temp.clear();
        }
    }

    void Fail(Status why) {
        if (status) status = std::move(why);
    }
    void Discard() {
        file.reset();
        std::error_code ec;
        if (!temp.empty()) fs::remove(temp, ec);
        if (!sidecar.empty()) fs::remove(sidecar, ec);
        temp.clear();
    }
    // A dropped entry: a resumable partial worth continuing stays (closing it releases the lock),
    // and is the only partial of its name: an older version's is of no more use.
    void Leave() {
        if (!(resumable && !abandoned && !done && sidecarWritten && written > 0)) {
            Discard();
            return;
        }
        file.reset();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const auto other = VersionOfHidden(entry.path().filename().string(), kPartialSuffix);
            if (other && *other != expected) RemovePartialUnlessLocked(folder, *other);
        }
    }
    // The sidecar is written before the first byte of the body (by the thread that appends it,
    // not by the one that received the headers), so that a kill at any later point leaves a
    // partial the next attempt continues.
    void NoteSidecar() {
        if (!resumable || sidecarWritten) return;
        FileDescriptor out(::open(sidecar.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const std::span text(reinterpret_cast<const uint8_t*>(validator.data()), validator.size());
        sidecarWritten = out.Get() >= 0 && WriteAll(out.Get(), text) && out.Close();
    }
};

BundleCache::PendingEntry::PendingEntry(std::unique_ptr<State> state) : state_(std::move(state)) {}
BundleCache::PendingEntry::PendingEntry(PendingEntry&&) noexcept = default;
BundleCache::PendingEntry& BundleCache::PendingEntry::operator=(PendingEntry&&) noexcept = default;
BundleCache::PendingEntry::~PendingEntry() {
    if (state_) state_->Leave();
}

uint64_t BundleCache::PendingEntry::ResumeOffset() const {
    state_->Open();
    return state_->offset;
}

const std::string& BundleCache::PendingEntry::Validator() const {
    state_->Open();
    return state_->validator;
}

void BundleCache::PendingEntry::Open() { state_->Open(); }

bool BundleCache::PendingEntry::MayResume() const {
    const State& s = *state_;
    if (s.opened) return s.offset > 0;
    if (!s.wantsPartial || !s.status) return false;
    struct stat info {};
    return ::stat(ValidatorPath(s.folder, s.expected).c_str(), &info) == 0;
}

void BundleCache::PendingEntry::PrepareResume() {
    State& s = *state_;
    s.Open();
    if (s.offset == 0 || !s.status) return;
    std::vector<uint8_t> chunk(size_t{1} << 20);
    uint64_t hashed = 0;
    while (hashed < s.offset) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), s.offset - hashed));
        const ssize_t n = ::pread(s.file->Get(), chunk.data(), want, static_cast<off_t>(hashed));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || EVP_DigestUpdate(s.digest.get(), chunk.data(), static_cast<size_t>(n)) != 1) {
            (void)Rewind({});  // what cannot be read again is fetched again
            return;
        }
        hashed += static_cast<uint64_t>(n);
    }
}

Status BundleCache::PendingEntry::Rewind(std::string validator) {
    State& s = *state_;
    // An entry not opened yet holds nothing to drop: it opens with its first append, off the
    // thread that received the headers.
    if (!s.opened) {
        s.validator = IsUsableValidator(validator) ? std::move(validator) : std::string();
        s.rewound = true;
        return s.status;
    }
    if (!s.status) return s.status;
    s.validator = IsUsableValidator(validator) ? std::move(validator) : std::string();
    if (s.written == 0 && s.offset == 0) {
        // A sidecar an earlier call wrote names the validator of the body before this one.
        if (s.sidecarWritten) {
            std::error_code ec;
            fs::remove(s.sidecar, ec);
            s.sidecarWritten = false;
        }
        return s.status;
    }
    s.digest = NewSha256();
    if (!s.digest) s.Fail(StoreFailure("cannot hash " + s.name));
    if (s.status && ::ftruncate(s.file->Get(), 0) != 0)
        s.Fail(StoreFailure(SystemError("cannot truncate " + s.temp.string())));
    std::error_code ec;
    if (s.sidecarWritten) fs::remove(s.sidecar, ec);
    s.sidecarWritten = false;
    s.offset = 0;
    s.written = 0;
    return s.status;
}

void BundleCache::PendingEntry::Abandon() { state_->abandoned = true; }

Status BundleCache::PendingEntry::Append(std::span<const uint8_t> bytes) {
    State& s = *state_;
    s.Open();
    if (s.done) return StoreFailure("bundle " + s.name + " was committed already");
    if (!s.status) return s.status;
    if (EVP_DigestUpdate(s.digest.get(), bytes.data(), bytes.size()) != 1)
        s.Fail(StoreFailure("cannot hash " + s.name));
    // No byte is on disk without the validator beside it.
    if (s.status) s.NoteSidecar();
    if (s.status && !WriteAll(s.file->Get(), bytes, s.written))
        s.Fail(StoreFailure(SystemError("cannot write " + s.temp.string())));
    if (s.status) s.written += bytes.size();
    return s.status;
}

const Hash128& BundleCache::PendingEntry::Received() const { return state_->received; }

const fs::path& BundleCache::PendingEntry::File() const { return state_->target; }

Status BundleCache::PendingEntry::Commit() {
    State& s = *state_;
    s.Open();
    if (s.done) s.Fail(StoreFailure("bundle " + s.name + " was committed already"));
    if (s.status) {
        bool hashed = false;
        s.received = FinalHash(s.digest.get(), hashed);
        if (!hashed) s.Fail(StoreFailure("cannot hash " + s.name));
    }
    if (s.status && s.received != s.expected)
        s.Fail(Status::Fail(FailureCause::HashMismatch, "hash mismatch for bundle " + s.name + ": expected " +
                                                            s.expected.ToString() + ", got " + s.received.ToString()));
    std::optional<FileIdentity> identity;
    if (s.status) identity = IdentityOf(s.file->Get());
    // The bytes go to the disk from here (writeback starts) but are not waited for: Flush waits
    // for them, before anything that must outlive a power cut names the entry.
    if (s.status) StartWriteback(s.file->Get());
    if (s.status && !(identity && s.file->Close()))
        s.Fail(StoreFailure(SystemError("cannot write " + s.temp.string())));
    const fs::path target = s.folder / s.expected.ToString();
    if (s.status && ::rename(s.temp.c_str(), target.c_str()) != 0)
        s.Fail(StoreFailure(SystemError("cannot rename " + s.temp.string())));
    s.done = true;
    if (!s.status) {
        s.Discard();
        return s.status;
    }
    // Until the next Flush a power cut may undo the rename (the entry is only missing, and fetched
    // again) or keep it over bytes that never reached the disk: such a file is never served, as
    // the first read of an entry in a new process hashes it again.
    s.temp.clear();
    std::error_code ec;
    if (s.sidecarWritten) fs::remove(s.sidecar, ec);
    s.target = target;
    s.known->Note(target, *identity);
    s.unflushed->Note(target);
    return s.status;
}

std::unique_ptr<BundleCache::PendingEntry::State> BundleCache::NewEntryState(std::string_view name,
                                                                             const Hash128& hash) const {
    auto state = std::make_unique<PendingEntry::State>();
    state->name = name;
    state->expected = hash;
    state->known = known_;
    state->unflushed = unflushed_;
    if (!IsValidBundleName(name)) {
        state->Fail(StoreFailure("invalid bundle name '" + std::string(name) + "'"));
        return state;
    }
    if (!state->digest) state->Fail(StoreFailure("cannot hash " + state->name));
    state->folder = root_ / std::string(name);
    return state;
}

BundleCache::PendingEntry BundleCache::BeginStore(std::string_view name, const Hash128& hash) {
    return PendingEntry(NewEntryState(name, hash));
}

BundleCache::PendingEntry BundleCache::BeginResumable(std::string_view name, const Hash128& hash) {
    auto state = NewEntryState(name, hash);
    state->wantsPartial = true;
    return PendingEntry(std::move(state));
}

Status BundleCache::Store(std::string_view name, const Hash128& hash, std::span<const uint8_t> bytes) {
    PendingEntry entry = BeginStore(name, hash);
    (void)entry.Append(bytes);  // a failure here is the commit's failure too
    return entry.Commit();
}

size_t BundleCache::RemoveOtherVersions(std::string_view name, const Hash128& keep) {
    return RemoveOtherVersions(name, std::span<const Hash128>(&keep, 1));
}

size_t BundleCache::RemoveOtherVersions(std::string_view name, std::span<const Hash128> keep) {
    if (!IsValidBundleName(name)) return 0;
    size_t removed = 0;
    for (const Hash128& version : Versions(name)) {
        if (std::find(keep.begin(), keep.end(), version) != keep.end()) continue;
        std::error_code ec;
        const fs::path path = root_ / std::string(name) / version.ToString();
        known_->Forget(path);
        if (fs::remove(path, ec)) ++removed;
    }
    return removed;
}

size_t BundleCache::RemoveUnlisted(std::span<const CachedAssetBundle> keep) {
    std::set<std::pair<std::string, std::string>> kept;
    for (const CachedAssetBundle& bundle : keep) kept.emplace(bundle.name, bundle.hash.ToString());
    size_t removed = 0;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(root_, ec)) {
        const std::string name = folder.path().filename().string();
        if (!IsValidBundleName(name) || !folder.is_directory()) continue;
        // One listing of the folder: the versions and partials not kept go, and a folder that
        // keeps a version is not listed again to see whether it is empty.
        bool keepsVersion = false;
        std::error_code listError;
        for (const auto& entry : fs::directory_iterator(folder.path(), listError)) {
            const std::string file = entry.path().filename().string();
            if (IsVersionFile(entry)) {
                if (kept.contains({name, file})) {
                    keepsVersion = true;
                    continue;
                }
                known_->Forget(entry.path());
                std::error_code removeError;
                if (fs::remove(entry.path(), removeError)) ++removed;
            } else if (const auto partial = VersionOfHidden(file, kPartialSuffix);
                       partial && !kept.contains({name, partial->ToString()})) {
                RemovePartialUnlessLocked(folder.path(), *partial);
            }
        }
        std::error_code emptyError;
        if (!keepsVersion && fs::is_empty(folder.path(), emptyError)) fs::remove(folder.path(), emptyError);
    }
    return removed;
}

namespace {

// The partials of one folder: those without a sidecar are not resumable, and of the others only
// the newest is kept. Sidecars without their partial go too. Returns how many files went.
size_t TrimPartials(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, Hash128>> resumable;
    size_t removed = 0;
    std::error_code listError;
    for (const auto& entry : fs::directory_iterator(folder, listError)) {
        const std::string file = entry.path().filename().string();
        std::error_code ec;
        if (const auto sidecarOf = VersionOfHidden(file, kValidatorSuffix)) {
            if (!fs::exists(PartialPath(folder, *sidecarOf), ec) && fs::remove(entry.path(), ec)) ++removed;
            continue;
        }
        const auto partial = VersionOfHidden(file, kPartialSuffix);
        if (!partial) continue;
        if (fs::exists(ValidatorPath(folder, *partial), ec)) {
            resumable.emplace_back(fs::last_write_time(entry.path(), ec), *partial);
        } else if (RemovePartialUnlessLocked(folder, *partial)) {
            ++removed;
        }
    }
    std::sort(resumable.begin(), resumable.end());
    if (!resumable.empty()) resumable.pop_back();  // the newest stays
    for (const auto& [_, hash] : resumable)
        if (RemovePartialUnlessLocked(folder, hash)) removed += 2;
    return removed;
}

}  // namespace

size_t BundleCache::RemoveOrphanedTemporaries() {
    size_t removed = 0;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(root_, ec)) {
        if (!folder.is_directory()) continue;
        std::error_code listError;
        for (const auto& entry : fs::directory_iterator(folder.path(), listError)) {
            const auto writer = WriterOf(entry.path().filename().string());
            if (!writer || Running(*writer)) continue;
            std::error_code removeError;
            if (fs::remove(entry.path(), removeError)) ++removed;
        }
        removed += TrimPartials(folder.path());
    }
    return removed;
}

uint64_t BundleCache::PartialBytes(std::string_view name, const Hash128& hash) const {
    if (!IsValidBundleName(name) || !hash.IsValid()) return 0;
    const fs::path folder = root_ / std::string(name);
    std::error_code ec;
    if (!fs::exists(ValidatorPath(folder, hash), ec)) return 0;
    const auto size = fs::file_size(PartialPath(folder, hash), ec);
    return ec ? 0 : size;
}

Status BundleCache::Flush() { return unflushed_->Flush(); }

bool BundleCache::HasUnflushed() const { return unflushed_->Any(); }

std::function<Status()> BundleCache::FlushJob() const {
    return [unflushed = unflushed_] { return unflushed->Flush(); };
}

std::optional<uint64_t> BundleCache::FreeSpace() const {
    struct statvfs info {};
    if (::statvfs(root_.c_str(), &info) != 0) return std::nullopt;
    return uint64_t{info.f_bavail} * info.f_frsize;
}

bool BundleCache::ClearAll() {
    known_->ForgetAll();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_, ec)) {
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        if (removeError) Log::Error("Cannot clear " + entry.path().string() + ": " + removeError.message());
    }
    return Ready() && fs::is_empty(root_, ec);
}

}  // namespace keel::engine
