#pragma once
// The slot behind a service's Current()/Install(): the instance installed last, else a Default
// made on first use. Use it only inside the engine's .cpp files, so there is one slot per
// service in the process.
#include <memory>
#include <mutex>
#include <utility>

namespace keel::engine::detail {

template <class Service, class Default>
class Installed {
public:
    static Service& Current() { return *Shared(); }
    // A share of the current instance, for work that may outlive a later Install.
    static std::shared_ptr<Service> Shared() {
        std::lock_guard lock(Mutex());
        if (!Slot()) Slot() = std::make_shared<Default>();
        return Slot();
    }
    static void Install(std::shared_ptr<Service> service) {
        std::lock_guard lock(Mutex());
        Slot() = std::move(service);
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<Service>& Slot() {
        static std::shared_ptr<Service> slot;
        return slot;
    }
};

}  // namespace keel::engine::detail
