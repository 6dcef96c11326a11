#pragma once
// One transfer's state, shared between its WebRequest (main thread) and the transfer thread.
// The request fields are fixed before the transfer is handed over. The transfer thread writes
// the outcome fields, finishes any completion work (a bundle's hash check and store), and then
// publishes `done` with release order; the main thread reads the outcome only after it has seen
// `done` with acquire order. `received`, `fetched` and `cancelled` may be read at any time.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/BundleStore.h"
#include "engine/web/Status.h"

namespace keel::engine {

enum class WebMethod { Get, Head, Post };

// How a request ended. A data error (a body that failed its check or could not be stored) is
// reported as a network error too, so that callers testing only the two error flags never
// take it for success.
enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

// Limits that end a transfer which makes no progress; 0 switches one off. Standard() is what every
// request starts with unless the program sets other defaults.
struct WebTimeouts {
    static WebTimeouts Standard() {
        return {std::chrono::milliseconds(0), std::chrono::milliseconds(10000), 1024, std::chrono::seconds(20)};
    }

    // The whole transfer, however it goes.
    std::chrono::milliseconds total{0};
    // Reaching the server.
    std::chrono::milliseconds connect{0};
    // Fewer than lowSpeedBytes per second over lowSpeedWindow is a stall.
    uint32_t lowSpeedBytes = 0;
    std::chrono::seconds lowSpeedWindow{0};
};

struct Transfer;

// Transfers that share a gate receive at most `limit` at a time; the others wait in the order
// they were sent, and the transfer thread starts the next one as soon as one has its body, with
// no frame in between. A bundle's sink is opened before its transfer takes a place, so a place
// goes straight to the wire; at most openAhead() sinks are open while their transfers wait (each
// holds a file), the others wait unopened. A transfer that has its body leaves its place at once,
// but while its writer still holds bytes of it, it counts against a second bound (half as many again),
// so that the bodies waiting for the writers stay few however fast the network. Only the transfer
// thread touches it once a transfer has been sent with it.
struct TransferGate {
    explicit TransferGate(int places) : limit(places) {}
    int openAhead() const { return 2 * limit; }
    bool HasPlace() const { return receiving < limit && receiving + draining < limit + (limit + 1) / 2; }
    const int limit;
    int receiving = 0;
    int draining = 0;
    int opening = 0;
    std::deque<std::shared_ptr<Transfer>> waiting;
    std::deque<std::shared_ptr<Transfer>> unopened;
};

struct Transfer {
    // Request, fixed before hand-over.
    std::string url;
    WebMethod method = WebMethod::Get;
    std::string postBody;
    WebTimeouts timeouts;
    // A body longer than this fails as a truncated body (the sender broke its word); 0: no cap.
    uint64_t maxBody = 0;
    // Where a versioned bundle's body goes instead of `body`, and the name it is checked under.
    std::unique_ptr<BundleSink> sink;
    CachedAssetBundle version;
    // A resumed bundle asks for the body from this byte on, conditioned on ifRange (set on the
    // transfer side, once the sink's earlier bytes are hashed, before the request goes out).
    uint64_t resumeFrom = 0;
    std::string ifRange;
    // The gate this transfer waits at, when it has one; the transfer thread's own notes of
    // whether it holds one of the gate's places and whether its sink is opened.
    std::shared_ptr<TransferGate> gate;
    bool admitted = false;
    bool draining = false;  // counted in the gate's draining: received, its writer not done
    bool opening = false;   // counted in the gate's opening: its sink is opened, or being opened
    bool prepared = false;

    // Outcome, written by the transfer thread before `done`.
    WebRequestResult result = WebRequestResult::InProgress;
    Status status;  // the cause and text of a failure
    long responseCode = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<uint8_t> body;
    std::optional<std::filesystem::path> storedFile;

    // Body bytes held so far, a resumed transfer's earlier bytes included (progress), and body
    // bytes that came over the wire in this attempt (speed).
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> fetched{0};
    std::atomic<bool> done{false};
    // Publishes the end (done, release order) and wakes a thread blocked in WaitDone.
    void Publish() {
        {
            std::lock_guard lock(doneMutex);
            done.store(true, std::memory_order_release);
        }
        doneChanged.notify_all();
    }
    // Blocks up to `longest` for the end; true once it has been published.
    bool WaitDone(std::chrono::steady_clock::duration longest) {
        if (done.load(std::memory_order_acquire)) return true;
        std::unique_lock lock(doneMutex);
        return doneChanged.wait_for(lock, longest, [this] { return done.load(std::memory_order_acquire); });
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    // Set when the request let go of a transfer that had not ended; it is not started any more.
    std::atomic<bool> cancelled{false};
};

// A WebRequest's hold on its transfer: dropping it (destruction, or being assigned over) while
// the transfer runs cancels the transfer. Moving hands the hold on.
class TransferHandle {
public:
    TransferHandle() = default;
    explicit TransferHandle(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
    TransferHandle(TransferHandle&& other) noexcept
        : transfer_(std::move(other.transfer_)), started_(std::exchange(other.started_, false)) {}
    TransferHandle& operator=(TransferHandle other) noexcept {
        std::swap(transfer_, other.transfer_);
        std::swap(started_, other.started_);
        return *this;
    }
    ~TransferHandle();

    // Hands the transfer to the transfer thread; a second call does nothing.
    void Start();
    // Marks the transfer ended without the transfer thread (served from a store, or refused).
    void Settle();
    bool Started() const { return started_; }
    // A wait for the transfer's end for any thread, holding the transfer (not the handle): true
    // once it has ended, or once it was let go of before its end (then it never ends).
    std::function<bool(std::chrono::steady_clock::duration)> EndWaiter() const {
        return [transfer = transfer_](std::chrono::steady_clock::duration longest) {
            return transfer == nullptr || transfer->WaitDone(longest) ||
                   transfer->cancelled.load(std::memory_order_relaxed);
        };
    }
    bool Done() const { return transfer_ != nullptr && transfer_->done.load(std::memory_order_acquire); }
    Transfer* operator->() const { return transfer_.get(); }
    Transfer& operator*() const { return *transfer_; }
    explicit operator bool() const { return transfer_ != nullptr; }

private:
    std::shared_ptr<Transfer> transfer_;
    bool started_ = false;
};

}  // namespace keel::engine
