#pragma once
// An X server of a test's own (Xvfb) on a display number it picks itself, gone with the object:
// window tests and the desktop clipboard's tests run their clients on it.
#include <sys/types.h>

#include <string>

namespace keel::test {

class VirtualDisplay {
public:
    // size: the screen, "WIDTHxHEIGHTxDEPTH". Name() is empty when Xvfb did not start.
    explicit VirtualDisplay(const std::string& size = "1280x800x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", the value of DISPLAY for the server's clients.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace keel::test
