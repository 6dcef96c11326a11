#pragma once
// The system clipboard as the engine offers it. Current() is the installed clipboard; the desktop
// default keeps the text in memory for the process. Opening a window (RenderDevice::Window)
// installs the desktop's clipboard through SDL, and closing it puts the in-memory one back with
// the last text.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace keel::engine {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(std::string_view text) = 0;
    virtual std::string GetText() const = 0;

    static Clipboard& Current();
    static void Install(std::shared_ptr<Clipboard> clipboard);
};

class MemoryClipboard final : public Clipboard {
public:
    void SetText(std::string_view text) override;
    std::string GetText() const override;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The window system's clipboard (X11, Wayland, ...) through SDL's clipboard functions, as UTF-8.
// Main thread only, like SDL's video functions; while SDL's video is not running (no window) it
// keeps the text in memory instead.
class SdlClipboard final : public Clipboard {
public:
    void SetText(std::string_view text) override;
    std::string GetText() const override;

private:
    MemoryClipboard fallback_;
};

}  // namespace keel::engine
