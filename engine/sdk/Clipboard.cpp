/*
 * Provides the installed clipboard and its two implementations, one holding text in memory under a
 * lock, the other passing it to SDL while SDL's video runs.
 */
#include "engine/sdk/Clipboard.h"

#include <SDL.h>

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

void SdlClipboard::SetText(std::string_view text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fallback_.SetText(text);
    // A string_view need not end in a null byte, which SDL's C string requires, hence the copy.
    SDL_SetClipboardText(std::string(text).c_str());
}

std::string SdlClipboard::GetText() const {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fallback_.GetText();
    char* text = SDL_GetClipboardText();  // "" when empty or unreadable, never null but on no memory
    std::string copy = text != nullptr ? text : "";
    // SDL allocates the returned text and the caller must free it, so it is copied first.
    SDL_free(text);
    return copy;
}

}  // namespace keel::engine
