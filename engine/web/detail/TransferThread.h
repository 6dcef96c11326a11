#pragma once
// The process's one transfer thread: it owns a libcurl multi handle and runs every transfer of
// every WebRequest. The main thread hands transfers over through a small locked command list and
// wakes the thread with curl_multi_wakeup; results come back through each Transfer's atomics.
// A received bundle is committed to its store (hash check, flush, rename) by a few store threads,
// so that one transfer's flush never holds up the others' receiving. They also hash the bytes a
// resumed bundle transfer already holds before its request goes out.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/Transfer.h"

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
        bool abort;
        std::shared_ptr<Transfer> transfer;
    };
    struct Running;

    void Post(Command command);
    void Loop();
    // The transfer thread's own steps; running_ is touched by that thread only.
    void Add(std::shared_ptr<Transfer> transfer);
    void Drop(Transfer* transfer);
    void Finish(void* easy, int code);
    // Store threads: commit a received bundle, then publish the transfer's end; or prepare a
    // resumed one (hash its earlier bytes) and hand it to the transfer thread.
    void Commit(std::shared_ptr<Transfer> transfer);
    void PrepareResume(std::shared_ptr<Transfer> transfer);
    void QueueStoreWork(std::shared_ptr<Transfer> transfer, bool prepare);
    void StoreLoop();

    void* multi_;
    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    std::unordered_map<Transfer*, std::unique_ptr<Running>> running_;
    std::mutex storeMutex_;
    std::condition_variable storeWork_;
    struct StoreWork {
        std::shared_ptr<Transfer> transfer;
        bool prepare;  // a resume to prepare, else a bundle to commit
    };
    std::deque<StoreWork> toStore_;
    bool storeStopping_ = false;
    std::vector<std::thread> storeThreads_;
    std::thread thread_;
};

}  // namespace keel::engine
