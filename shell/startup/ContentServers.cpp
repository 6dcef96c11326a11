/*
 * Splits the configured server list and maps addresses built on the first base to the server in
 * use. The index current_ is the state that ties the calls together: FailOver steps it, Prefer
 * sets it, and the next Resolve follows it.
 */
#include "shell/startup/ContentServers.h"

#include <algorithm>
#include <utility>

namespace keel {

std::vector<std::string> ContentServers::Split(std::string_view list) {
    std::vector<std::string> out;
    size_t start = 0;
    // The list "a| b |" gives a and b: the empty text after the last separator is skipped, and
    // start then becomes 7, past the size of 6.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(kSeparator, start), list.size());
        std::string_view entry = list.substr(start, end - start);
        const size_t first = entry.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos) {
            entry = entry.substr(first, entry.find_last_not_of(" \t\r\n") - first + 1);
            out.emplace_back(entry);
        }
        start = end + 1;
    }
    return out;
}

bool ContentServers::IsServerFailure(const engine::Status& failure) {
    using engine::FailureCause;
    switch (failure.Cause()) {
        case FailureCause::Resolve:
        case FailureCause::Connect:
        case FailureCause::TimedOut:
        case FailureCause::Transfer:
            return true;
        case FailureCause::HttpStatus:
            // A 503 counts against the server, a 404 does not.
            return failure.HttpCode() >= 500 && failure.HttpCode() <= 599;
        default:
            return false;
    }
}

ContentServers::ContentServers(std::vector<std::string> bases) : bases_(std::move(bases)) {}

std::string ContentServers::Resolve(std::string_view address) const {
    if (bases_.size() < 2 || current_ == 0) return std::string(address);
    const std::string& first = bases_.front();
    // The base must be followed by a slash or the end of the address: with the base h:80, the
    // address h:8080/x also starts with it but is left as it is.
    if (!address.starts_with(first) || (address.size() > first.size() && address[first.size()] != '/'))
        return std::string(address);
    return bases_[current_] + std::string(address.substr(first.size()));
}

bool ContentServers::FailOver(const engine::Status& failure) {
    if (bases_.size() < 2 || !IsServerFailure(failure)) return false;
    // With three servers the index goes 0, 1, 2 and back to 0.
    current_ = (current_ + 1) % bases_.size();
    return true;
}

bool ContentServers::Prefer(std::string_view base) {
    const auto it = std::find(bases_.begin(), bases_.end(), base);
    if (it == bases_.end()) return false;
    current_ = static_cast<size_t>(it - bases_.begin());
    return true;
}

}  // namespace keel
