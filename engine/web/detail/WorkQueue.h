#pragma once
// A few threads that run one job per queued transfer, first queued first. Stop() (also on
// destruction) lets them finish the queued jobs and joins them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/web/Transfer.h"

namespace keel::engine::detail {

class WorkQueue {
public:
    using Job = std::function<void(std::shared_ptr<Transfer>)>;

    WorkQueue(int threads, Job job) : job_(std::move(job)) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
    }
    ~WorkQueue() { Stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Push(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            queued_.push_back(std::move(transfer));
        }
        wake_.notify_one();
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_)
            if (thread.joinable()) thread.join();
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return;
            std::shared_ptr<Transfer> transfer = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            job_(std::move(transfer));
            lock.lock();
        }
    }

    Job job_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Transfer>> queued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace keel::engine::detail
