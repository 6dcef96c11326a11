#include "engine/sdk/Clipboard.h"

#include <utility>

#include "engine/core/Installed.h"

namespace keel::engine {

Clipboard& Clipboard::Current() { return detail::Installed<Clipboard, MemoryClipboard>::Current(); }
void Clipboard::Install(std::shared_ptr<Clipboard> clipboard) {
    detail::Installed<Clipboard, MemoryClipboard>::Install(std::move(clipboard));
}

void MemoryClipboard::SetText(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_ = text;
}

std::string MemoryClipboard::GetText() const {
    std::lock_guard lock(mutex_);
    return text_;
}

}  // namespace keel::engine
