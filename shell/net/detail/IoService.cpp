// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include "shell/net/detail/IoService.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace keel::detail {
namespace {

class IoThreads {
public:
    ~IoThreads() { Stop(); }

    asio::io_context& Context() {
        std::lock_guard lock(mutex_);
        if (loops_.empty()) Start();
        Loop& loop = *loops_[next_++ % loops_.size()];
        return loop.context;
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        for (auto& loop : loops_) {
            loop->work.reset();
            loop->context.stop();
        }
        for (auto& loop : loops_) loop->thread.join();
        loops_.clear();
    }

private:
    // One I/O thread and the context only it runs.
    struct Loop {
        asio::io_context context{1};
        asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
        std::thread thread;
    };

    void Start() {
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 4U);
        for (unsigned i = 0; i < count; ++i) {
            auto loop = std::make_unique<Loop>();
            loop->thread = std::thread([context = &loop->context] { context->run(); });
            loops_.push_back(std::move(loop));
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Loop>> loops_;
    size_t next_ = 0;  // the loop the next connection gets
};

IoThreads& Threads() {
    static IoThreads threads;
    return threads;
}

}  // namespace

asio::io_context& IoService::Context() { return Threads().Context(); }

void IoService::Shutdown() { Threads().Stop(); }

}  // namespace keel::detail
