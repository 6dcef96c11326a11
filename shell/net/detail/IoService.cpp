// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include "shell/net/detail/IoService.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace keel::detail {
namespace {

class IoThreads {
public:
    ~IoThreads() { Stop(); }

    asio::io_context& Context() {
        std::lock_guard lock(mutex_);
        if (!context_) Start();
        return *context_;
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        if (!context_) return;
        work_.reset();
        context_->stop();
        for (auto& t : threads_) t.join();
        threads_.clear();
        context_.reset();
    }

private:
    void Start() {
        context_ = std::make_unique<asio::io_context>();
        work_.emplace(context_->get_executor());
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2U, 4U);
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back([ctx = context_.get()] { ctx->run(); });
    }

    std::mutex mutex_;
    std::unique_ptr<asio::io_context> context_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
};

IoThreads& Threads() {
    static IoThreads threads;
    return threads;
}

}  // namespace

asio::io_context& IoService::Context() { return Threads().Context(); }

void IoService::Shutdown() { Threads().Stop(); }

}  // namespace keel::detail
