/*
 * The main thread's side of a web request: it fills in a transfer, sends it and reads its outcome.
 * The factories and setters write the request fields, and Send either settles the transfer at
 * once, from the bundle store or with a failure, or hands it to the transfer thread. The outcome
 * getters check IsDone first and give a neutral answer until then, because the transfer thread may
 * still be writing those fields; only the byte counters are read while it runs.
 */
#include "engine/web/WebRequest.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "engine/core/AsciiText.h"

namespace keel::engine {

namespace {

// Error and ResponseHeaders return references, so their empty answers need objects that outlive
// the call.
const std::string kNoText;
const std::vector<std::pair<std::string, std::string>> kNoHeaders;

struct Defaults {
    std::mutex mutex;
    WebTimeouts timeouts = WebTimeouts::Standard();
};

// A function-local static, so the defaults exist by the first use, even during another file's
// static initialisation.
Defaults& SharedDefaults() {
    static Defaults defaults;
    return defaults;
}

}  // namespace

std::string WebRequestUrl(std::string_view urlOrPath) {
    if (urlOrPath.find("://") != std::string_view::npos) return std::string(urlOrPath);
    const std::string path = std::filesystem::absolute(std::filesystem::path(urlOrPath)).generic_string();
    return "file://" + PercentEncode(path, "/");
}

void WebRequest::SetDefaultTimeouts(const WebTimeouts& timeouts) {
    std::lock_guard lock(SharedDefaults().mutex);
    SharedDefaults().timeouts = timeouts;
}

WebTimeouts WebRequest::DefaultTimeouts() {
    std::lock_guard lock(SharedDefaults().mutex);
    return SharedDefaults().timeouts;
}

// Copies the default timeouts now, so a later SetDefaultTimeouts leaves this request as it is.
WebRequest::WebRequest(std::string_view url, WebMethod method) : url_(url), transfer_(std::make_shared<Transfer>()) {
    transfer_->url = WebRequestUrl(url);
    transfer_->method = method;
    transfer_->timeouts = DefaultTimeouts();
}

WebRequest WebRequest::Get(std::string_view url) { return WebRequest(url, WebMethod::Get); }

WebRequest WebRequest::Head(std::string_view url) { return WebRequest(url, WebMethod::Head); }

WebRequest WebRequest::Post(std::string_view url, const WebForm& form) {
    WebRequest request(url, WebMethod::Post);
    request.transfer_->postBody = form.Encode();
    return request;
}

WebRequest WebRequest::GetAssetBundle(std::string_view url) { return WebRequest(url, WebMethod::Get); }

WebRequest WebRequest::GetAssetBundle(std::string_view url, CachedAssetBundle bundle, BundleStore& store) {
    WebRequest request(url, WebMethod::Get);
    request.transfer_->version = std::move(bundle);
    // Only a pointer is kept, so the store must live at least until Send has used it.
    request.store_ = &store;
    return request;
}

// Like the other setters, does nothing once the transfer has started, since the transfer thread
// may then be reading these fields.
void WebRequest::SetTimeout(std::chrono::milliseconds timeout) {
    if (!transfer_.Started()) transfer_->timeouts.total = timeout;
}

void WebRequest::SetTimeouts(const WebTimeouts& timeouts) {
    if (!transfer_.Started()) transfer_->timeouts = timeouts;
}

void WebRequest::SetMaxBody(uint64_t bytes) {
    if (!transfer_.Started()) transfer_->maxBody = bytes;
}

void WebRequest::SetGate(std::shared_ptr<TransferGate> gate) {
    if (!transfer_.Started()) transfer_->gate = std::move(gate);
}

// The store is asked first, so a version already kept costs no transfer. Otherwise a sink is
// attached before the hand-over, after which the request fields are fixed.
void WebRequest::Send() {
    if (transfer_.Started()) return;
    if (store_ != nullptr) {
        const CachedAssetBundle& version = transfer_->version;
        if (auto file = store_->Find(version.name, version.hash)) {
            // Nothing else sees this transfer: it never reaches the transfer thread.
            transfer_->storedFile = std::move(file);
            // The result is set before Settle, which marks the transfer ended and lets the getters
            // read it.
            transfer_->result = WebRequestResult::Success;
            fromStore_ = true;
            transfer_.Settle();
            return;
        }
        transfer_->sink = store_->Begin(version.name, version.hash);
        if (transfer_->sink == nullptr) {
            // Without a sink nothing would check the bytes: no transfer at all.
            transfer_->result = WebRequestResult::DataProcessingError;
            transfer_->status = Status::Fail(
                FailureCause::StoreFailed, "Bundle '" + version.name + "' could not be stored: the store took no copy");
            transfer_.Settle();
            return;
        }
    }
    transfer_.Start();
}

bool WebRequest::IsDone() const { return transfer_.Done(); }

bool WebRequest::WaitFor(std::chrono::steady_clock::duration longest) const {
    // False at once for a request whose transfer was moved away.
    return transfer_ && transfer_->WaitDone(longest);
}

WebRequestResult WebRequest::Result() const { return IsDone() ? transfer_->result : WebRequestResult::InProgress; }

bool WebRequest::IsNetworkError() const {
    const auto result = Result();
    return result == WebRequestResult::ConnectionError || result == WebRequestResult::DataProcessingError;
}

bool WebRequest::IsHttpError() const { return Result() == WebRequestResult::ProtocolError; }

const std::string& WebRequest::Error() const { return IsDone() ? transfer_->status.Text() : kNoText; }

Status WebRequest::Outcome() const {
    // A default Status means success, so a request still running must answer with a failure.
    if (!IsDone()) return Status::Fail(FailureCause::Transfer, "the request has not ended");
    return transfer_->status;
}

long WebRequest::ResponseCode() const { return IsDone() ? transfer_->responseCode : 0; }

const std::vector<std::pair<std::string, std::string>>& WebRequest::ResponseHeaders() const {
    return IsDone() ? transfer_->headers : kNoHeaders;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    // Header names are compared without regard to case; when a name occurs twice, the first one
    // received is returned.
    for (const auto& [key, value] : ResponseHeaders())
        if (AsciiEqualsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

// The span points into the transfer's body and is valid only while this request holds it. A body
// that failed its check is withheld, whereas the body of an HTTP error can still be read.
std::span<const uint8_t> WebRequest::Data() const {
    if (!IsDone() || transfer_->result == WebRequestResult::DataProcessingError) return {};
    return transfer_->body;
}

std::string WebRequest::Text() const {
    const auto bytes = Data();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::filesystem::path> WebRequest::StoredFile() const {
    if (!IsDone()) return std::nullopt;
    return transfer_->storedFile;
}

uint64_t WebRequest::ReceivedBytes() const {
    // Relaxed order is enough for a progress figure, as no other field is read on the strength of
    // it.
    return transfer_ ? transfer_->received.load(std::memory_order_relaxed) : 0;
}

uint64_t WebRequest::WireBytes() const { return transfer_ ? transfer_->fetched.load(std::memory_order_relaxed) : 0; }

}  // namespace keel::engine
