#pragma once
// FileDescriptor: sole owner of a POSIX file descriptor, closed when the owner goes away.
//
// Movable, not copyable. A negative number means "none" (what a failed open returns), so the
// result of open, socket or memfd_create can be wrapped before it is checked. Close reports
// close's own result, which may be a delayed write error a writer must not ignore.
#include <unistd.h>

#include <utility>

namespace keel::engine {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Gives the number up; the caller closes it.
    int Release() { return std::exchange(fd_, -1); }

    // Closes now; true when close succeeded. Closing nothing succeeds.
    bool Close() {
        if (fd_ < 0) return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

    // Closes the descriptor held (if any) and takes fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace keel::engine
