/*
 * Launches a program with this process's environment and returns its pid without waiting, so
 * reaping the child is left to the caller.
 */
#include "support/Spawn.h"

#include <spawn.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace keel::bench {

pid_t Spawn(std::vector<std::string> args, int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    std::vector<char*> argv;
    // These pointers reach into args, so its strings must not change before the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

}  // namespace keel::bench
