#include "engine/web/detail/TransferThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/core/AsciiText.h"
#include "engine/web/detail/BundleFailure.h"
#include "engine/web/detail/HeaderLine.h"
#include "engine/web/detail/LocalFile.h"
#include "engine/web/detail/ResumeHeaders.h"
#include "engine/web/detail/SinkWriter.h"

namespace keel::engine {

namespace {

// Bodies announce their length; trust it for reserving only up to this many bytes.
constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;
// Larger reads than the default 16 KiB: fewer callbacks and system calls on fast links.
constexpr long kReceiveBuffer = 512L * 1024;
// Bundles committed at once: their flushes overlap on the disk (and share its journal commits).
constexpr int kStoreThreads = 8;
// Bundle sinks opened at once (a folder and a file each, or a resumed file hashed).
constexpr int kPrepareThreads = 4;
// Bundle bodies hashed and written at once, beside the transfer thread's receiving.
constexpr int kWriterThreads = 4;
// Local files read at once (each reads, hashes and writes its file on its own thread).
constexpr int kReaderThreads = 2;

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

// A transfer while it runs on the transfer thread, with the libcurl handle that carries it.
struct TransferThread::Running {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* requestHeaders = nullptr;
    // Why the body callback stopped the transfer, when it did.
    Status stopped;
    bool bodyStarted = false;
    // Appends a bundle's body to its sink off this thread.
    std::shared_ptr<detail::SinkWriter> writer;

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        Transfer& t = *self.transfer;
        if (!self.bodyStarted && t.sink != nullptr) {
            self.bodyStarted = true;
            if (Status started = self.StartBundleBody(); !started) {
                self.stopped = std::move(started);
                return 0;
            }
        }
        const uint64_t total = t.received.load(std::memory_order_relaxed) + length;
        if (t.maxBody > 0 && total > t.maxBody) {
            self.stopped = Status::Fail(FailureCause::TruncatedBody, "the body of " + t.url + " runs past its " +
                                                                         std::to_string(t.maxBody) + " bytes");
            return 0;
        }
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data), length);
        if (t.sink != nullptr) {
            // An error page is no version of the bundle; it stays out of the store.
            long code = 0;
            curl_easy_getinfo(self.easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 400) return length;
            switch (self.writer->Offer(bytes)) {
                case detail::SinkWriter::Offered::Queued:
                    break;
                case detail::SinkWriter::Offered::Full:
                    return CURL_WRITEFUNC_PAUSE;  // the same bytes come again once the writer catches up
                case detail::SinkWriter::Offered::Failed:
                    self.stopped = self.writer->Failure();
                    return 0;
            }
        } else {
            t.body.insert(t.body.end(), bytes.begin(), bytes.end());
        }
        t.received.store(total, std::memory_order_relaxed);
        t.fetched.fetch_add(length, std::memory_order_relaxed);
        return length;
    }

    // The first body bytes of a bundle: a 206 from our offset continues the sink's bytes, a whole
    // body (the server ignores ranges, or the version it holds is another) starts the sink over.
    Status StartBundleBody() {
        Transfer& t = *transfer;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 400) return {};  // an error body is ignored, and the sink keeps what it holds
        const std::string validator = detail::ResumeValidator(t.headers);
        if (t.resumeFrom == 0 || code != 206) return t.sink->Rewind(validator);
        std::optional<uint64_t> start;
        for (const auto& [name, value] : t.headers)
            if (AsciiEqualsIgnoringCase(name, "Content-Range")) start = detail::ContentRangeStart(value);
        if (start == t.resumeFrom) {
            t.received.store(t.resumeFrom, std::memory_order_relaxed);
            return {};
        }
        t.sink->Abandon();
        return Status::Fail(FailureCause::BadContent, "the server resumed " + t.url + " at " +
                                                          (start ? "byte " + std::to_string(*start) : "no byte") +
                                                          ", not at byte " + std::to_string(t.resumeFrom));
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        auto& t = *self.transfer;
        const detail::HeaderLine line = detail::ParseHeaderLine({data, length});
        switch (line.kind) {
            case detail::HeaderLine::Kind::Status:
                // A new response (after a redirect or a 100 Continue) replaces the previous one's headers.
                t.headers.clear();
                t.statusLine = line.name;
                break;
            case detail::HeaderLine::Kind::Field:
                t.headers.emplace_back(line.name, line.value);
                break;
            case detail::HeaderLine::Kind::End:
                self.ReserveBody();
                break;
            case detail::HeaderLine::Kind::Other:
                break;
        }
        return length;
    }

    void ReserveBody() {
        if (transfer->sink != nullptr) return;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0) return;
        curl_off_t cap = kMaxReserve;
        if (transfer->maxBody > 0) cap = std::min(cap, static_cast<curl_off_t>(transfer->maxBody));
        transfer->body.reserve(static_cast<size_t>(std::min(length, cap)));
    }
};

TransferHandle::~TransferHandle() {
    if (transfer_ != nullptr && started_ && !transfer_->done.load(std::memory_order_acquire))
        TransferThread::Instance().Abort(transfer_);
}

void TransferHandle::Start() {
    if (started_) return;
    started_ = true;
    TransferThread::Instance().Start(transfer_);
}

void TransferHandle::Settle() {
    started_ = true;
    transfer_->Publish();
}

TransferThread& TransferThread::Instance() {
    static TransferThread instance;
    return instance;
}

TransferThread::TransferThread()
    : stores_(kStoreThreads), prepares_(kPrepareThreads), writers_(kWriterThreads), readers_(kReaderThreads) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to initialise");
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw std::runtime_error("libcurl multi handle could not be created");
    thread_ = std::thread([this] { Loop(); });
}

TransferThread::~TransferThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    readers_.Stop();
    prepares_.Stop();
    writers_.Stop();
    stores_.Stop();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void TransferThread::Start(std::shared_ptr<Transfer> transfer) { Post({Command::Kind::Add, std::move(transfer)}); }

void TransferThread::Abort(std::shared_ptr<Transfer> transfer) {
    transfer->cancelled.store(true, std::memory_order_relaxed);
    Post({Command::Kind::Abort, std::move(transfer)});
}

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
    curl_easy_setopt(easy, CURLOPT_PRIVATE, user);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Local files are read only when asked for, never through a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    const WebTimeouts& limits = t.timeouts;
    if (limits.total.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    if (limits.connect.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    if (limits.lowSpeedBytes > 0 && limits.lowSpeedWindow.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytes));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedWindow.count()));
    }
    if (t.resumeFrom > 0) {
        const std::string range = std::to_string(t.resumeFrom) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    }
    if (t.method == WebMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (t.method == WebMethod::Post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.postBody.c_str());
    }
}

}  // namespace

void TransferThread::Add(std::shared_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    if (t.cancelled.load(std::memory_order_relaxed)) {
        Leave(t);
        return;
    }
    std::optional<std::string> local;
    if (t.method == WebMethod::Get) local = detail::LocalFilePath(t.url);
    // A bundle's sink that may continue an earlier attempt is opened (and the bytes that attempt
    // left are hashed) on a prepare thread before the transfer takes a place at its gate, so that
    // the place goes straight to the wire. Any other asks for the whole body at once: its file is
    // made by the writer thread with the first bytes.
    if (t.sink != nullptr && !t.prepared && !local && !t.sink->MayResume()) t.prepared = true;
    if (t.sink != nullptr && !t.prepared && !local) {
        if (t.gate != nullptr && !t.opening) {
            if (t.gate->opening >= t.gate->openAhead()) {
                t.gate->unopened.push_back(std::move(transfer));
                return;
            }
            ++t.gate->opening;
            t.opening = true;
        }
        prepares_.Push([this, transfer = std::move(transfer)] { PrepareResume(transfer); });
        return;
    }
    if (t.gate != nullptr && !t.admitted) {
        TransferGate& gate = *t.gate;
        if (!gate.HasPlace()) {
            gate.waiting.push_back(std::move(transfer));
            return;
        }
        t.admitted = true;
        ++gate.receiving;
        if (std::exchange(t.opening, false)) {
            --gate.opening;
            OpenMore(gate);
        }
    }
    // A local file is read on a reader thread, which feeds the body or the sink at the pace the
    // sink takes it.
    if (local) {
        readers_.Push([this, transfer = std::move(transfer), path = std::move(*local)] { ReadLocal(transfer, path); });
        return;
    }
    auto r = std::make_unique<Running>();
    r->transfer = std::move(transfer);
    r->easy = curl_easy_init();
    Configure(r->easy, *r->transfer, r.get(), r->errorBuffer);
    // The range asks for this version only: a server holding another answers with the whole body.
    if (r->transfer->resumeFrom > 0 && !r->transfer->ifRange.empty()) {
        r->requestHeaders = curl_slist_append(nullptr, ("If-Range: " + r->transfer->ifRange).c_str());
        curl_easy_setopt(r->easy, CURLOPT_HTTPHEADER, r->requestHeaders);
    }
    if (r->transfer->sink != nullptr) {
        auto resume = [this, transfer = r->transfer] { Post({Command::Kind::Resume, transfer}); };
        r->writer = std::make_shared<detail::SinkWriter>(*r->transfer->sink, r->transfer, writers_, std::move(resume));
    }
    curl_easy_setopt(r->easy, CURLOPT_WRITEFUNCTION, &Running::OnBody);
    curl_easy_setopt(r->easy, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(r->easy, CURLOPT_HEADERFUNCTION, &Running::OnHeader);
    curl_easy_setopt(r->easy, CURLOPT_HEADERDATA, r.get());
    curl_multi_add_handle(static_cast<CURLM*>(multi_), r->easy);
    Transfer* key = r->transfer.get();
    running_.emplace(key, std::move(r));
}

void TransferThread::Resume(Transfer* transfer) {
    const auto it = running_.find(transfer);
    if (it != running_.end()) curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
}

void TransferThread::Drop(Transfer* transfer) {
    const auto it = running_.find(transfer);
    if (it == running_.end()) return;
    const std::shared_ptr<Transfer> dropped = it->second->transfer;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    curl_slist_free_all(it->second->requestHeaders);
    running_.erase(it);
    Leave(*dropped);
}

// A transfer that no longer receives (or waits no more) gives its gate's place to the next one
// waiting, and its open sink's count to the next one unopened.
void TransferThread::Leave(Transfer& transfer) {
    if (transfer.gate == nullptr) return;
    TransferGate& gate = *transfer.gate;
    if (std::exchange(transfer.opening, false)) --gate.opening;
    if (std::exchange(transfer.admitted, false)) --gate.receiving;
    if (draining_) {
        gate.waiting.clear();
        gate.unopened.clear();
        return;
    }
    Admit(gate);
    OpenMore(gate);
}

void TransferThread::Admit(TransferGate& gate) {
    while (!draining_ && gate.HasPlace() && !gate.waiting.empty()) {
        std::shared_ptr<Transfer> next = std::move(gate.waiting.front());
        gate.waiting.pop_front();
        Add(std::move(next));
    }
}

void TransferThread::Drained(Transfer& transfer) {
    if (transfer.gate == nullptr || !std::exchange(transfer.draining, false)) return;
    --transfer.gate->draining;
    Admit(*transfer.gate);
}

void TransferThread::OpenMore(TransferGate& gate) {
    while (!draining_ && gate.opening < gate.openAhead() && !gate.unopened.empty()) {
        std::shared_ptr<Transfer> next = std::move(gate.unopened.front());
        gate.unopened.pop_front();
        if (next->cancelled.load(std::memory_order_relaxed)) continue;  // nobody waits for its end
        ++gate.opening;
        next->opening = true;
        prepares_.Push([this, next = std::move(next)] { PrepareResume(next); });
    }
}

// The outcome of a transfer that libcurl has ended, with the completion work of a bundle
// request (the hash check and the store) done here, before the request can see it.
void TransferThread::Finish(void* easy, int code) {
    void* user = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
    auto& r = *static_cast<Running*>(user);
    const std::shared_ptr<Transfer> transfer = r.transfer;
    Transfer& t = *transfer;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.responseCode);
    bool commit = false;
    bool abandon = false;
    if (!r.stopped) {
        t.result = WebRequestResult::DataProcessingError;
        t.status = r.stopped.Cause() == FailureCause::StoreFailed
                       ? Status::Fail(FailureCause::StoreFailed, detail::BundleFailureText(t, r.stopped))
                       : r.stopped;
    } else if (code != CURLE_OK) {
        const auto curlCode = static_cast<CURLcode>(code);
        t.result = WebRequestResult::ConnectionError;
        t.status =
            Status::Fail(CauseOf(curlCode), r.errorBuffer[0] != '\0' ? r.errorBuffer : curl_easy_strerror(curlCode));
    } else if (t.responseCode >= 400) {
        // Nothing can continue the bytes a range past the server's end was asked for.
        abandon = t.responseCode == 416 && t.resumeFrom > 0;
        t.result = WebRequestResult::ProtocolError;
        t.status = Status::Fail(FailureCause::HttpStatus,
                                !t.statusLine.empty() ? t.statusLine : "HTTP error " + std::to_string(t.responseCode),
                                t.responseCode);
    } else if (t.sink != nullptr) {
        commit = true;
    } else {
        t.result = WebRequestResult::Success;
    }
    const std::shared_ptr<detail::SinkWriter> writer = std::move(r.writer);
    // Its place goes to the next transfer now; what its writer still holds counts until appended.
    if (writer != nullptr && t.gate != nullptr && t.admitted) {
        t.draining = true;
        ++t.gate->draining;
    }
    Drop(&t);
    if (writer == nullptr) {
        transfer->Publish();
        return;
    }
    writer->Then([this, transfer, commit, abandon] { SettleBundle(transfer, commit, abandon); });
}

// Runs once the writer has appended every byte it was given, so nothing else uses the sink.
void TransferThread::SettleBundle(const std::shared_ptr<Transfer>& transfer, bool commit, bool abandon) {
    if (transfer->gate != nullptr) Post({Command::Kind::Drained, transfer});
    if (commit) {
        stores_.Push([this, transfer] { Commit(transfer); });
        return;
    }
    if (abandon) transfer->sink->Abandon();
    transfer->sink.reset();  // an entry not committed leaves nothing behind
    transfer->Publish();
}

void TransferThread::Commit(std::shared_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    if (const Status committed = t.sink->Commit(); !committed) {
        t.result = WebRequestResult::DataProcessingError;
        t.status = Status::Fail(committed.Cause(), detail::BundleFailureText(t, committed));
    } else {
        t.result = WebRequestResult::Success;
        t.storedFile = t.sink->File();
    }
    t.sink.reset();
    transfer->Publish();
}

void TransferThread::ReadLocal(const std::shared_ptr<Transfer>& transfer, const std::string& path) {
    Transfer& t = *transfer;
    detail::ReadLocalFile(t, path);
    t.sink.reset();
    if (t.admitted) Post({Command::Kind::Leave, transfer});
    transfer->Publish();
}

void TransferThread::PrepareResume(std::shared_ptr<Transfer> transfer) {
    Transfer& t = *transfer;
    t.prepared = true;
    // A request that let go before its transfer went out needs no file (Add lets its place go).
    if (t.cancelled.load(std::memory_order_relaxed)) {
        Post({Command::Kind::Add, std::move(transfer)});
        return;
    }
    t.sink->PrepareResume();
    uint64_t offset = t.sink->ResumeOffset();
    // More than the version has: not a beginning of it.
    if (t.maxBody > 0 && offset > t.maxBody) {
        if (Status rewound = t.sink->Rewind({}); !rewound) t.sink->Abandon();
        offset = 0;
    }
    // All of it arrived before: the hash check decides, with no request at all.
    if (t.maxBody > 0 && offset == t.maxBody) {
        t.received.store(offset, std::memory_order_relaxed);
        if (t.gate != nullptr) Post({Command::Kind::Leave, transfer});
        Commit(std::move(transfer));
        return;
    }
    t.resumeFrom = offset;
    t.ifRange = t.sink->Validator();
    Post({Command::Kind::Add, std::move(transfer)});
}

void TransferThread::Loop() {
    auto* multi = static_cast<CURLM*>(multi_);
    while (true) {
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            switch (command.kind) {
                case Command::Kind::Add:
                    Add(std::move(command.transfer));
                    break;
                case Command::Kind::Abort:
                    Drop(command.transfer.get());
                    break;
                case Command::Kind::Resume:
                    Resume(command.transfer.get());
                    break;
                case Command::Kind::Leave:
                    Leave(*command.transfer);
                    break;
                case Command::Kind::Drained:
                    Drained(*command.transfer);
                    break;
            }
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    draining_ = true;
    while (!running_.empty()) Drop(running_.begin()->first);
}

}  // namespace keel::engine
