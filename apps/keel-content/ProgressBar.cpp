/*
 * Redraws one terminal line in place after a carriage return, and ends it with a newline only if
 * something was drawn.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <string>

namespace keel::content {

ProgressBar::ProgressBar(std::FILE* stream) : stream_(stream), enabled_(::isatty(::fileno(stream)) == 1) {}

void ProgressBar::Update(size_t done, size_t total, std::string_view label) {
    if (!enabled_) return;
    constexpr size_t kWidth = 30;
    // An empty job shows a full bar instead of dividing by zero; 5 of 20 gives 5 * 30 / 20 = 7
    // marks. done must not exceed total, or kWidth - filled wraps around.
    const size_t filled = total == 0 ? kWidth : done * kWidth / total;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    // \x1b[K clears what a longer label left behind.
    std::fprintf(stream_, "\r[%s] %zu/%zu %.*s\x1b[K", bar.c_str(), done, total, static_cast<int>(label.size()),
                 label.data());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (!drawn_) return;
    std::fputc('\n', stream_);
    std::fflush(stream_);
    drawn_ = false;
}

}  // namespace keel::content
