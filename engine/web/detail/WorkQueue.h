/*
 * Push puts a job in a queue shared under one mutex, and each worker sleeps in Loop until it can
 * take the front job or is told to stop.
 */
#pragma once
// A few threads that run queued jobs, first queued first. Stop() (also on destruction) lets them
// finish the queued jobs and joins them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace keel::engine::detail {

class WorkQueue {
public:
    using Job = std::function<void()>;

    explicit WorkQueue(int threads) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
    }
    ~WorkQueue() { Stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Push(Job job) {
        {
            std::lock_guard lock(mutex_);
            queued_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Must not be called from a job, since a worker cannot join itself. A repeated call finds no
    // thread joinable and returns.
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
            // Reached with an empty queue only when stopping, so jobs still queued at Stop run
            // first.
            if (queued_.empty()) return;
            Job job = std::move(queued_.front());
            queued_.pop_front();
            lock.unlock();
            // Runs unlocked so other workers can take jobs and this one may Push; an exception
            // escaping it would end the process.
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace keel::engine::detail
