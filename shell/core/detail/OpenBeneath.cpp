#include "shell/core/detail/OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace keel::detail {
namespace {

namespace fs = std::filesystem;

constexpr mode_t CreateMode = 0666;  // less the umask, as any program's new files

[[noreturn]] void Leaves(const fs::path& relative) {
    throw std::invalid_argument("the path leaves the data folder: " + relative.string());
}

[[noreturn]] void Fails(const fs::path& base, const fs::path& relative, int error) {
    if (error == EXDEV || error == ELOOP) Leaves(relative);
    throw fs::filesystem_error("cannot open the file", base / relative,
                               std::error_code(error, std::generic_category()));
}

// -1 with errno ENOSYS where the kernel has no openat2 (or kept refusing it for racing renames).
int OpenAt2(int dir, const fs::path& relative, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? CreateMode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename or mount anywhere on the system raced the lookup, which the kernel then
    // refuses rather than risk a way out; the lookup is simply tried again. A machine renaming
    // without pause (a busy cache beside us) could refuse it every time, so after a bounded number
    // of tries the caller walks the path instead, which is as safe and needs no quiet moment.
    constexpr int kRaceTries = 64;
    int fd = -1;
    for (int tries = 0; tries < kRaceTries; ++tries) {
        do fd = static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EAGAIN) return fd;
    }
    errno = ENOSYS;  // the walk takes over
    return fd;
}

engine::FileDescriptor Walk(int baseFd, const fs::path& base, const fs::path& relative, int flags) {
    const fs::path normal = relative.lexically_normal();
    std::vector<fs::path> parts;
    for (const fs::path& part : normal) {
        if (part == "..") Leaves(relative);
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (parts.empty()) parts.emplace_back(".");
    engine::FileDescriptor held;
    int dir = baseFd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st {};
            // With O_DIRECTORY a link reads as "not a directory" rather than as a link.
            if (error == ENOTDIR && ::fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                Leaves(relative);
            Fails(base, relative, error);
        }
        held = engine::FileDescriptor(next);
        dir = next;
    }
    const int fd = ::openat(dir, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, CreateMode);
    if (fd < 0) Fails(base, relative, errno);
    return engine::FileDescriptor(fd);
}

}  // namespace

engine::FileDescriptor OpenBeneath(const fs::path& base, const fs::path& relative, int flags, Beneath how) {
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        throw std::invalid_argument("not a path inside the data folder: " + relative.string());
    const engine::FileDescriptor baseFd(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.Get() < 0)
        throw fs::filesystem_error("cannot open the data folder", base,
                                   std::error_code(errno, std::generic_category()));
    if (how == Beneath::Kernel) {
        const int fd = OpenAt2(baseFd.Get(), relative, flags);
        if (fd >= 0) return engine::FileDescriptor(fd);
        if (errno != ENOSYS) Fails(base, relative, errno);
    }
    return Walk(baseFd.Get(), base, relative, flags);
}

}  // namespace keel::detail
