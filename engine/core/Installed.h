#pragma once
// The slot behind a service's Current()/Install(): the instance installed last, else a Default
// made on first use. The slots live in Installed.cpp, one per service type in the process; any
// thread may read or install (one mutex guards them all). Tests and front-ends install their
// stand-ins on the main thread before the work that uses them starts.
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace keel::engine::detail {

// The untyped slots: SharedService makes the default with makeDefault when the slot is empty.
std::shared_ptr<void> SharedService(std::type_index service, std::shared_ptr<void> (*makeDefault)());
void InstallService(std::type_index service, std::shared_ptr<void> instance);

template <class Service, class Default>
class Installed {
public:
    static Service& Current() { return *Shared(); }
    // A share of the current instance, for work that may outlive a later Install.
    static std::shared_ptr<Service> Shared() {
        return std::static_pointer_cast<Service>(SharedService(typeid(Service), &MakeDefault));
    }
    static void Install(std::shared_ptr<Service> service) { InstallService(typeid(Service), std::move(service)); }

private:
    static std::shared_ptr<void> MakeDefault() { return std::shared_ptr<Service>(std::make_shared<Default>()); }
};

}  // namespace keel::engine::detail
