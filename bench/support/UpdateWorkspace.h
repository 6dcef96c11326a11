#pragma once
// One temporary folder for a benchmark run of the update engine: an empty packaged set (version
// 0), the preference store, the bundle cache, and whatever the benchmark puts below it. Removed
// with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace keel::bench {

class UpdateWorkspace {
public:
    // The folder is made in the temporary folder as "<prefix>-XXXXXX".
    explicit UpdateWorkspace(const std::string& prefix);
    ~UpdateWorkspace();
    UpdateWorkspace(const UpdateWorkspace&) = delete;
    UpdateWorkspace& operator=(const UpdateWorkspace&) = delete;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace keel::bench
