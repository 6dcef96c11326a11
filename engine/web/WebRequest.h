#pragma once
// A web request: GET (text or bytes), HEAD, url-encoded form POST, and bundle requests
// (unversioned, or versioned by a content hash through a BundleStore). Transfers run on the
// process's transfer thread, which also does a request's completion work (a versioned bundle's
// hash check and store) before it publishes the end; the main thread polls IsDone() once per
// frame or awaits the request from a routine (co_await request). Every query is a plain read.
// "file://" URLs and plain file paths read local files the same way.
//
// A versioned bundle's body is not kept in memory: it streams into the store's sink, hashed on
// the way, and StoredFile() names the kept file once the request has ended.
//
// Main thread only, except ReceivedBytes(), which any thread may read. Destroying a request
// whose transfer still runs cancels the transfer.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/web/BundleStore.h"
#include "engine/web/Status.h"
#include "engine/web/Transfer.h"
#include "engine/web/WebForm.h"

namespace keel::engine {

class WebRequest {
public:
    static WebRequest Get(std::string_view url);
    static WebRequest Head(std::string_view url);
    static WebRequest Post(std::string_view url, const WebForm& form);
    // A bundle's bytes, neither taken from nor put into any store.
    static WebRequest GetAssetBundle(std::string_view url);
    // A bundle version: delivered from store when it holds bundle.name at bundle.hash (no
    // transfer at all); otherwise fetched from url into the store's sink, which keeps the bytes
    // only when they hash to bundle.hash.
    static WebRequest GetAssetBundle(std::string_view url, CachedAssetBundle bundle, BundleStore& store);

    // The limits every request starts with (WebTimeouts::Standard() until set; the player sets them
    // from its settings).
    static void SetDefaultTimeouts(const WebTimeouts& timeouts);
    static WebTimeouts DefaultTimeouts();

    WebRequest(WebRequest&&) noexcept = default;
    WebRequest& operator=(WebRequest&&) noexcept = default;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest() = default;

    // The whole transfer's time limit; 0 means none. Set before Send().
    void SetTimeout(std::chrono::milliseconds timeout);
    void SetTimeouts(const WebTimeouts& timeouts);
    // A body longer than this many bytes fails (TruncatedBody); 0 means no cap. Set before Send().
    void SetMaxBody(uint64_t bytes);
    // Waits for one of the gate's places before receiving (see TransferGate); set before Send.
    void SetGate(std::shared_ptr<TransferGate> gate);
    // Starts the transfer; a second call does nothing.
    void Send();

    // True once the request has ended, successfully or not. The outcome below is valid from then on.
    bool IsDone() const;
    // Blocks the calling thread up to `longest` for the end (IsDone() then holds): for a frame that
    // has room in its share to wait for a request that ends soon, instead of seeing it a frame
    // later. A request not sent waits the whole time.
    bool WaitFor(std::chrono::steady_clock::duration longest) const;
    // The same wait for another thread, which may go on waiting after this request is gone: true
    // once the request has ended, or has been let go of unfinished (its transfer is cancelled).
    std::function<bool(std::chrono::steady_clock::duration)> EndWaiter() const { return transfer_.EndWaiter(); }
    WebRequestResult Result() const;
    bool IsNetworkError() const;
    bool IsHttpError() const;
    // Why the request failed; empty on success.
    const std::string& Error() const;
    // Success, or the failure's cause and its text (the text is Error()). Before the end, a failure.
    Status Outcome() const;
    // The HTTP status code; 0 for file reads, requests served from a store and failed connections.
    long ResponseCode() const;
    // A response header by name, in any letter case.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const;
    // The body; empty for a versioned bundle request, whose bytes are in StoredFile().
    std::span<const uint8_t> Data() const;
    std::string Text() const;
    // The store's file of a versioned bundle request that succeeded.
    std::optional<std::filesystem::path> StoredFile() const;

    // Body bytes received so far; grows while the transfer runs. 0 when served from a store. A
    // resumed bundle transfer counts the bytes an earlier attempt left from the moment the server
    // agrees to continue them, so progress does not go back.
    uint64_t ReceivedBytes() const;
    // Body bytes that came over the wire in this request (a resumed transfer's earlier bytes left
    // out): what a speed figure counts.
    uint64_t WireBytes() const;
    const std::string& Url() const { return url_; }
    // True when a versioned bundle request was served from its store.
    bool FromStore() const { return fromStore_; }

private:
    WebRequest(std::string_view url, WebMethod method);

    std::string url_;
    TransferHandle transfer_;
    BundleStore* store_ = nullptr;
    bool fromStore_ = false;
};

// The URL a request reads: URLs ("scheme://…") as they are, anything else taken as a file path
// and turned into an absolute "file://" URL.
std::string WebRequestUrl(std::string_view urlOrPath);

}  // namespace keel::engine
