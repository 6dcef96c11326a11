#include "engine/web/WebRequest.h"

#include <algorithm>
#include <filesystem>

#include "engine/web/TransferThread.h"

namespace keel::engine {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

const std::string kNoText;
const std::vector<std::pair<std::string, std::string>> kNoHeaders;

}  // namespace

std::string WebRequestUrl(std::string_view urlOrPath) {
    if (urlOrPath.find("://") != std::string_view::npos) return std::string(urlOrPath);
    const std::string path = std::filesystem::absolute(std::filesystem::path(urlOrPath)).generic_string();
    return "file://" + PercentEncode(path, "/");
}

WebRequest::WebRequest(std::string_view url, WebMethod method) : url_(url), transfer_(std::make_shared<Transfer>()) {
    transfer_->url = WebRequestUrl(url);
    transfer_->method = method;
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
    request.transfer_->hashBody = true;
    request.bundle_ = Bundle{std::move(bundle), &store};
    return request;
}

WebRequest::WebRequest(WebRequest&& other) noexcept
    : url_(std::move(other.url_)),
      transfer_(std::move(other.transfer_)),
      bundle_(std::move(other.bundle_)),
      sent_(std::exchange(other.sent_, false)),
      completed_(std::exchange(other.completed_, false)),
      fromStore_(std::exchange(other.fromStore_, false)) {}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        WebRequest old(std::move(*this));  // cancels this request's transfer if it still runs
        url_ = std::move(other.url_);
        transfer_ = std::move(other.transfer_);
        bundle_ = std::move(other.bundle_);
        sent_ = std::exchange(other.sent_, false);
        completed_ = std::exchange(other.completed_, false);
        fromStore_ = std::exchange(other.fromStore_, false);
    }
    return *this;
}

WebRequest::~WebRequest() {
    if (transfer_ != nullptr && sent_ && !completed_ && !transfer_->done.load(std::memory_order_acquire))
        TransferThread::Instance().Abort(transfer_);
}

void WebRequest::SetTimeout(std::chrono::milliseconds timeout) {
    if (!sent_) transfer_->timeout = timeout;
}

void WebRequest::Send() {
    if (sent_) return;
    sent_ = true;
    if (bundle_) {
        if (auto bytes = bundle_->store->Lookup(bundle_->version.name, bundle_->version.hash)) {
            // Nothing else sees this transfer: it never reaches the transfer thread.
            transfer_->body = std::move(*bytes);
            transfer_->result = WebRequestResult::Success;
            fromStore_ = true;
            completed_ = true;
            return;
        }
    }
    TransferThread::Instance().Start(transfer_);
}

bool WebRequest::IsDone() const {
    if (!sent_) return false;
    if (!completed_ && transfer_->done.load(std::memory_order_acquire)) {
        completed_ = true;
        Complete();
    }
    return completed_;
}

void WebRequest::Complete() const {
    if (bundle_ && transfer_->result == WebRequestResult::Success) CheckAndStoreBundle();
}

void WebRequest::CheckAndStoreBundle() const {
    const auto& [name, hash] = bundle_->version;
    const Hash128 received{std::span<const uint8_t, 16>(transfer_->bodyHash)};
    if (received != hash) {
        Fail(FailureCause::HashMismatch, "Bundle '" + name + "' failed its hash check: expected " + hash.ToString() +
                                             ", received " + received.ToString());
        return;
    }
    if (const Status stored = bundle_->store->Store(name, hash, transfer_->body); !stored)
        Fail(FailureCause::StoreFailed, "Bundle '" + name + "' could not be stored: " + stored.Text());
}

void WebRequest::Fail(FailureCause cause, std::string error) const {
    transfer_->result = WebRequestResult::DataProcessingError;
    transfer_->status = Status::Fail(cause, std::move(error));
    transfer_->body.clear();
}

WebRequestResult WebRequest::Result() const { return IsDone() ? transfer_->result : WebRequestResult::InProgress; }

bool WebRequest::IsNetworkError() const {
    const auto result = Result();
    return result == WebRequestResult::ConnectionError || result == WebRequestResult::DataProcessingError;
}

bool WebRequest::IsHttpError() const { return Result() == WebRequestResult::ProtocolError; }

const std::string& WebRequest::Error() const { return IsDone() ? transfer_->status.Text() : kNoText; }

Status WebRequest::Outcome() const {
    if (!IsDone()) return Status::Fail(FailureCause::Transfer, "the request has not ended");
    return transfer_->status;
}

long WebRequest::ResponseCode() const { return IsDone() ? transfer_->responseCode : 0; }

const std::vector<std::pair<std::string, std::string>>& WebRequest::ResponseHeaders() const {
    return IsDone() ? transfer_->headers : kNoHeaders;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : ResponseHeaders())
        if (EqualsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

std::span<const uint8_t> WebRequest::Data() const {
    if (!IsDone()) return {};
    return transfer_->body;
}

std::string WebRequest::Text() const {
    const auto bytes = Data();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

uint64_t WebRequest::ReceivedBytes() const {
    return transfer_ != nullptr ? transfer_->received.load(std::memory_order_relaxed) : 0;
}

}  // namespace keel::engine
