#pragma once
// keel-serve (the program built beside the benchmarks) serving a folder on a free loopback port,
// for benchmarks that need a content server in a process of its own. Stopped with SIGTERM and
// waited for when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace keel::bench {

class KeelServe {
public:
    // extraOptions go to keel-serve as they are (e.g. {"--latency-ms", "50"}). Throws
    // std::runtime_error when it cannot be started or names no port.
    explicit KeelServe(const std::filesystem::path& root, const std::vector<std::string>& extraOptions = {});
    ~KeelServe();
    KeelServe(const KeelServe&) = delete;
    KeelServe& operator=(const KeelServe&) = delete;

    // "127.0.0.1:<port>/download/ashgrove", the address form of Const.updateUrl.
    std::string Address() const { return "127.0.0.1:" + port_ + "/download/ashgrove"; }

private:
    std::string port_;
    pid_t pid_ = 0;
};

}  // namespace keel::bench
