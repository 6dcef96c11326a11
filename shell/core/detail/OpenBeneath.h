#pragma once
// Opens a path beneath a base folder so that neither "..", an absolute link, a link that leads
// out of the folder, nor a link swapped in between a check and the open can reach anything
// outside it: the open itself is the check. With openat2 and RESOLVE_BENEATH (Linux 5.6 and
// later) relative links that stay inside are followed; where the kernel lacks it, the path is
// walked one component at a time with O_NOFOLLOW, and every link on it is refused.
#include <filesystem>

#include "engine/core/FileDescriptor.h"

namespace keel::detail {

enum class Beneath {
    Kernel,  // openat2 with RESOLVE_BENEATH, or the walk where the kernel lacks it
    Walk,    // the component walk with O_NOFOLLOW (tests use it to cover the fallback)
};

// Opens relative (flags as for open(2); created files get 0666 less the umask) beneath base.
// Throws std::invalid_argument when relative is empty or absolute, or leaves base (through
// "..", a link pointing outside, or any link in the walk), and std::filesystem::filesystem_error
// with the system's error for every other failure (a missing file, a folder opened for writing).
engine::FileDescriptor OpenBeneath(const std::filesystem::path& base, const std::filesystem::path& relative, int flags,
                                   Beneath how = Beneath::Kernel);

}  // namespace keel::detail
