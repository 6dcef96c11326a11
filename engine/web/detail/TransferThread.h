#pragma once
// The process's one transfer thread: it owns a libcurl multi handle and runs every transfer of
// every WebRequest. The main thread hands transfers over through a small locked command list and
// wakes the thread with curl_multi_wakeup; results come back through each Transfer's atomics.
// A bundle's body is appended to its sink (hashed and written) by writer threads while the
// transfer thread goes on receiving; the transfer pauses while too much of it waits.
// A received bundle is committed to its store (hash check, flush, rename) by a few store threads,
// so that one transfer's flush never holds up the others' receiving. A bundle transfer is opened
// first on a prepare thread: its sink makes its file there (and hashes the bytes a resumed
// transfer already holds) before the request goes out, so the main thread never waits on the disk
// and the prepares never queue behind the flushes. Local files are read by reader threads of
// their own, not by libcurl (see LocalFile.h).
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/Transfer.h"
#include "engine/web/detail/WorkQueue.h"

namespace keel::engine {

class TransferThread {
public:
    static TransferThread& Instance();

    TransferThread();
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    void Start(std::shared_ptr<Transfer> transfer);
    // Drops a transfer that is still running; its outcome is never published.
    void Abort(std::shared_ptr<Transfer> transfer);

private:
    struct Command {
        enum class Kind { Add, Abort, Resume, Leave, Drained } kind;
        std::shared_ptr<Transfer> transfer;
    };
    struct Running;

    void Post(Command command);
    void Loop();
    // The transfer thread's own steps; running_ is touched by that thread only.
    void Add(std::shared_ptr<Transfer> transfer);
    void Drop(Transfer* transfer);
    void Leave(Transfer& transfer);
    // Opens the sinks of transfers waiting unopened at the gate, up to its bound.
    void OpenMore(TransferGate& gate);
    // Lets the transfers waiting at the gate take the places it has.
    void Admit(TransferGate& gate);
    // A gated transfer's writer has appended all of its body: it counts against the gate no more.
    void Drained(Transfer& transfer);
    // Lets a paused transfer receive again (its writer caught up).
    void Resume(Transfer* transfer);
    void Finish(void* easy, int code);
    // A bundle transfer's end once its body is appended: commit it on a store thread, or drop the
    // sink (abandoning what it holds when asked) and publish the end.
    void SettleBundle(const std::shared_ptr<Transfer>& transfer, bool commit, bool abandon);
    // Store threads: commit a received bundle, then publish the transfer's end. Prepare threads:
    // open a bundle's sink (hashing a resumed one's earlier bytes) and hand it to the transfer thread.
    void Commit(std::shared_ptr<Transfer> transfer);
    void PrepareResume(std::shared_ptr<Transfer> transfer);
    // Reader threads: a local file read into its request (see LocalFile.h), then published.
    void ReadLocal(const std::shared_ptr<Transfer>& transfer, const std::string& path);

    void* multi_;
    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    std::unordered_map<Transfer*, std::unique_ptr<Running>> running_;
    bool draining_ = false;  // the thread is ending: gates start nothing more
    detail::WorkQueue stores_;
    detail::WorkQueue prepares_;
    detail::WorkQueue writers_;
    detail::WorkQueue readers_;
    std::thread thread_;
};

}  // namespace keel::engine
