/*
 * Starts keel-serve with its standard output on a pipe, reads the port it prints there, and stops
 * and reaps it on destruction.
 */
#include "support/KeelServe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "support/Spawn.h"

namespace keel::bench {

KeelServe::KeelServe(const std::filesystem::path& root, const std::vector<std::string>& extraOptions) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    // A benchmark at /b/bench/x finds /b/apps/keel-serve/keel-serve, whatever the working
    // directory.
    const auto serve =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps/keel-serve/keel-serve";
    try {
        std::vector<std::string> command{serve.string(), "--root", root.string(), "--port", "0", "--quiet"};
        command.insert(command.end(), extraOptions.begin(), extraOptions.end());
        pid_ = Spawn(command, pipeFds[1]);
    } catch (...) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    // While this copy of the write end stayed open, the read below would never see end of file if
    // the child exited early.
    close(pipeFds[1]);
    // Its first line is the port.
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') port_ += c;
    close(pipeFds[0]);
    if (port_.empty()) {
        // The destructor does not run when the constructor throws, so the child is reaped here.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("keel-serve named no port");
    }
}

KeelServe::~KeelServe() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace keel::bench
