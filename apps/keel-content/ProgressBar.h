#pragma once
// A one-line progress bar on a terminal; silent when the stream is not a terminal.
#include <cstdio>
#include <string_view>

namespace keel::content {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* stream);
    ~ProgressBar() { Finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(size_t done, size_t total, std::string_view label);
    void Finish();

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
};

}  // namespace keel::content
