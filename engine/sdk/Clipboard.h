#pragma once
// The system clipboard as the engine offers it. Current() is the installed clipboard; the desktop
// default keeps the text in memory for the process (a windowed front-end installs one backed by
// the window system's clipboard).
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

}  // namespace keel::engine
