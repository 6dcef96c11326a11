/*
 * Checks who owns a descriptor, by asking the system whether its number is still open as the
 * wrapper is moved, destroyed and closed by hand.
 */
#include "engine/core/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>

namespace keel::engine {
namespace {

// F_GETFD changes nothing and fails for a number that is not open.
bool IsOpenNumber(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, TheLastOwnerClosesItAndAMoveHandsItOver) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int number = fds[0];
    {
        FileDescriptor first(fds[0]);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.IsOpen());  // NOLINT: checking the moved-from state is the point
        EXPECT_EQ(second.Get(), number);
        FileDescriptor third;
        third = std::move(second);
        EXPECT_TRUE(IsOpenNumber(number));
    }
    // The number was held by third at the end of the block, and its destructor closed it.
    EXPECT_FALSE(IsOpenNumber(number));

    FileDescriptor writeEnd(fds[1]);
    EXPECT_TRUE(writeEnd.Close());
    EXPECT_FALSE(IsOpenNumber(fds[1]));
    EXPECT_TRUE(writeEnd.Close());  // closing nothing succeeds
    // A failed open returns -1, which the wrapper takes as holding nothing.
    EXPECT_FALSE(FileDescriptor(::open("/nonexistent/x", O_RDONLY)).IsOpen());
}

}  // namespace
}  // namespace keel::engine
