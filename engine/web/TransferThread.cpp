/*
 * Runs transfers on one background thread through a libcurl multi handle. Start and Abort only
 * queue a command and wake that thread; its loop then adds or drops the transfer, lets libcurl
 * move bytes, and finishes what has ended. While a transfer runs, libcurl's callbacks fill its
 * headers and body, and an optional helper thread hashes the body as it grows. The command queue
 * and the stop flag are shared under a mutex, whereas the map of running transfers is touched by
 * the transfer thread alone and so has no lock. Outcome fields are written before `done` is
 * stored.
 */
#include "engine/web/TransferThread.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace keel::engine {

namespace {

// Bodies announce their length; trust it for reserving only up to this many bytes.
constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;
// Larger reads than the default 16 KiB: fewer callbacks and system calls on fast links.
constexpr long kReceiveBuffer = 512L * 1024;

// Also strips the CR LF that ends a header line. The casts matter because std::isspace is
// undefined for negative values, which a plain char above 0x7f can be.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Maps libcurl's code to the cause callers branch on. A code without a case of its own becomes
// Transfer, and libcurl's own text still tells the details.
FailureCause CauseOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureCause::Resolve;
        case CURLE_COULDNT_CONNECT:
            return FailureCause::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return FailureCause::TimedOut;
        case CURLE_PARTIAL_FILE:
            return FailureCause::TruncatedBody;
        case CURLE_FILE_COULDNT_READ_FILE:
            return FailureCause::FileMissing;
        default:
            return FailureCause::Transfer;
    }
}

}  // namespace

// The SHA-256 of a body while it arrives, computed on a helper thread so that hashing overlaps
// receiving. The transfer thread appends and then publishes how much of the body is final; the
// helper hashes what is published. Whatever may move the body's storage (growing it past its
// capacity) waits until the helper is idle and happens under the lock.
class BodyHasher {
public:
    explicit BodyHasher(std::vector<uint8_t>& body) : body_(body), digest_(EVP_MD_CTX_new()) {
        EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr);
        // Started last, when the digest is ready for the helper to update.
        thread_ = std::thread([this] { Run(); });
    }
    ~BodyHasher() {
        // The helper must have ended before the digest it updates is freed.
        Stop();
        EVP_MD_CTX_free(digest_);
    }
    BodyHasher(const BodyHasher&) = delete;
    BodyHasher& operator=(const BodyHasher&) = delete;

    void Append(const uint8_t* data, size_t length) {
        // With capacity 100 and 80 bytes held, 20 more fit and go in without waiting; 21 would
        // reallocate, so they wait until the helper has hashed all 80 and no longer reads the old
        // storage.
        if (body_.size() + length > body_.capacity()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return hashed_ == published_; });
            body_.insert(body_.end(), data, data + length);
            published_ = body_.size();
        } else {
            // No lock is needed for the copy: the storage stays where it is, and the helper reads
            // only below published_, which still excludes these bytes.
            body_.insert(body_.end(), data, data + length);
            std::lock_guard lock(mutex_);
            published_ = body_.size();
        }
        changed_.notify_all();
    }

    void Reserve(size_t capacity) {
        std::unique_lock lock(mutex_);
        // Reserving may move the body as well, so it waits for an idle helper just as a growing
        // Append does.
        changed_.wait(lock, [this] { return hashed_ == published_; });
        body_.reserve(capacity);
    }

    // Hashes the rest and returns the first 128 bits of the digest.
    std::array<uint8_t, 16> Finish() {
        // Joining the helper first means every published byte is in the digest and no other thread
        // uses it. Call this once, after the last Append: the digest is closed here and the helper
        // is gone.
        Stop();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(digest_, digest, &length);
        std::array<uint8_t, 16> first{};
        std::copy_n(digest, first.size(), first.begin());
        return first;
    }

private:
    // May run twice, from Finish and again from the destructor; the joinable test makes the second
    // call harmless.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The helper's loop. Hashing happens outside the lock, so the transfer thread can append
    // meanwhile; hashed_ moves on only afterwards, which is what tells a waiting Append or Reserve
    // that the storage is no longer being read.
    void Run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return published_ > hashed_ || finished_; });
            // Being finished does not end the loop while bytes remain. With 300 published and 200
            // hashed at the stop, the last 100 are hashed first, and the next round returns.
            if (published_ == hashed_) return;
            const uint8_t* from = body_.data() + hashed_;
            const size_t length = published_ - hashed_;
            lock.unlock();
            EVP_DigestUpdate(digest_, from, length);
            lock.lock();
            hashed_ += length;
            changed_.notify_all();
        }
    }

    std::vector<uint8_t>& body_;
    EVP_MD_CTX* digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t published_ = 0;
    size_t hashed_ = 0;
    bool finished_ = false;
    std::thread thread_;
};

// A transfer while it runs on the transfer thread, with the libcurl handle that carries it.
struct TransferThread::Running {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    // Declared after transfer and so destroyed before it: the hasher refers to the transfer's body
    // and must join its helper while that body exists.
    std::unique_ptr<BodyHasher> hasher;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        const auto* bytes = reinterpret_cast<const uint8_t*>(data);
        if (self.hasher != nullptr) {
            self.hasher->Append(bytes, length);
        } else {
            self.transfer->body.insert(self.transfer->body.end(), bytes, bytes + length);
        }
        self.transfer->received.fetch_add(length, std::memory_order_relaxed);
        // libcurl takes any other count than the one it passed as a write error and ends the
        // transfer.
        return length;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        const std::string_view line(data, length);
        auto& t = *self.transfer;
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or a 100 Continue) replaces the previous one's headers.
            t.headers.clear();
            t.statusLine = Trim(line);
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            t.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        } else if (Trim(line).empty()) {
            // The blank line ends a response's headers, so the announced length is known and no
            // byte of this body has arrived yet.
            self.ReserveBody();
        }
        return length;
    }

    // Makes room once instead of growing step by step. An unknown length is reported as -1 and
    // reserves nothing; one above kMaxReserve reserves just that much, and the body grows past it
    // as bytes really arrive.
    void ReserveBody() {
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0) return;
        const auto capacity = static_cast<size_t>(std::min(length, kMaxReserve));
        if (hasher != nullptr) {
            hasher->Reserve(capacity);
        } else {
            transfer->body.reserve(capacity);
        }
    }
};

// Created, with its thread, on first use; destroyed at program exit, which stops and joins the
// thread.
TransferThread& TransferThread::Instance() {
    static TransferThread instance;
    return instance;
}

TransferThread::TransferThread() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to initialise");
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw std::runtime_error("libcurl multi handle could not be created");
    // The thread starts last because Loop uses multi_ at once.
    thread_ = std::thread([this] { Loop(); });
}

TransferThread::~TransferThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The loop may be asleep in curl_multi_poll; the wakeup spares the join up to a second's wait.
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void TransferThread::Start(std::shared_ptr<Transfer> transfer) { Post({false, std::move(transfer)}); }

void TransferThread::Abort(std::shared_ptr<Transfer> transfer) { Post({true, std::move(transfer)}); }

// Commands are taken in the order posted, so an Abort posted after its Start finds the transfer
// already added. The wakeup comes after the push, so the woken loop sees the command.
void TransferThread::Post(Command command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_);
}

namespace {

void Configure(CURL* easy, const Transfer& t, void* user, char* errorBuffer) {
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    // Lets Finish get from the bare easy handle back to its Running.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, user);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Local files are read only when asked for, never through a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (t.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeout.count()));
    if (t.method == WebMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (t.method == WebMethod::Post) {
        // The size must be set before the copy: without it libcurl would measure the body with
        // strlen and cut it at a zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.postBody.c_str());
    }
}

}  // namespace

void TransferThread::Add(std::shared_ptr<Transfer> transfer) {
    // Held by pointer so that its address stays the same in the map: libcurl keeps it for the
    // callbacks, along with the error buffer inside it.
    auto r = std::make_unique<Running>();
    r->transfer = std::move(transfer);
    r->easy = curl_easy_init();
    if (r->transfer->hashBody) r->hasher = std::make_unique<BodyHasher>(r->transfer->body);
    Configure(r->easy, *r->transfer, r.get(), r->errorBuffer);
    curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, &Running::OnBody);
    curl_easy_setopt(r->easy, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(r->easy, CURLOPT_HEADERFUNCTION, &Running::OnHeader);
    curl_easy_setopt(r->easy, CURLOPT_HEADERDATA, r.get());
    curl_multi_add_handle(static_cast<CURLM*>(multi_), r->easy);
    // Read before the call, since r may be moved from before another argument is evaluated.
    Transfer* key = r->transfer.get();
    running_.emplace(key, std::move(r));
}

// Ends the libcurl side without touching the outcome. A transfer that is not running is ignored,
// as when an Abort arrives after the end. The handle goes before the Running whose address it
// holds.
void TransferThread::Drop(Transfer* transfer) {
    const auto it = running_.find(transfer);
    if (it == running_.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    running_.erase(it);
}

void TransferThread::Finish(void* easy, int code) {
    void* user = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
    auto& r = *static_cast<Running*>(user);
    // Keeps the transfer alive past Drop, which destroys the Running and its reference.
    const std::shared_ptr<Transfer> transfer = r.transfer;
    Transfer& t = *transfer;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.responseCode);
    if (r.hasher != nullptr) t.bodyHash = r.hasher->Finish();
    if (code != CURLE_OK) {
        const auto curlCode = static_cast<CURLcode>(code);
        t.result = WebRequestResult::ConnectionError;
        t.status =
            Status::Fail(CauseOf(curlCode), r.errorBuffer[0] != '\0' ? r.errorBuffer : curl_easy_strerror(curlCode));
    } else if (t.responseCode >= 400) {
        t.result = WebRequestResult::ProtocolError;
        t.status = Status::Fail(FailureCause::HttpStatus,
                                !t.statusLine.empty() ? t.statusLine : "HTTP error " + std::to_string(t.responseCode));
    } else {
        t.result = WebRequestResult::Success;
    }
    Drop(&t);
    transfer->done.store(true, std::memory_order_release);
}

void TransferThread::Loop() {
    auto* multi = static_cast<CURLM*>(multi_);
    while (true) {
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // Swapping empties the queue in one short step, so posting threads do not wait while
            // transfers are added or dropped.
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            if (command.abort) {
                Drop(command.transfer.get());
            } else {
                Add(std::move(command.transfer));
            }
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            // Finish removes the handle, which invalidates the message; its fields are read for
            // the call and not afterwards.
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        }
        // Sleeps until a socket is ready, a wakeup comes or a second has passed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    while (!running_.empty()) Drop(running_.begin()->first);
}

}  // namespace keel::engine
