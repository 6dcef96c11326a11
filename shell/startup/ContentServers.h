#pragma once
// The content servers an update may use: Const.updateUrl lists one or more, separated by "|" (a
// character a URL may not hold unencoded; spaces around it are ignored), for example a CDN and
// then an origin; keel.json may give them as an array instead. All serve the same signed content,
// so the signature, not the server, decides what is installed.
//
// The update engine builds every server address from the first one; Resolve rewrites such an
// address to the server in use. A request that fails because of its server (it cannot be
// reached or resolved, times out, breaks off, or answers 5xx) moves the engine to the next server
// (FailOver); the one that answered last stays in use for every request after it. Main thread only.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/Status.h"

namespace keel {

class ContentServers {
public:
    static constexpr char kSeparator = '|';
    // The addresses in the list (host[:port][/path] each), in order, without the spaces around
    // them; empty ones are skipped.
    static std::vector<std::string> Split(std::string_view list);
    // Whether a failure is the server's: another server may well answer the same request.
    static bool IsServerFailure(const engine::Status& failure);

    ContentServers() = default;
    // Base URLs ("http://host:port/path"); the first is the one addresses are built from.
    explicit ContentServers(std::vector<std::string> bases);

    size_t Count() const { return bases_.size(); }
    const std::string& Current() const { return bases_.at(current_); }
    const std::vector<std::string>& Bases() const { return bases_; }
    // The address with the first server's base replaced by the current server's; an address of
    // no server (a local file) as it is.
    std::string Resolve(std::string_view address) const;
    // Moves to the next server (after the last, the first) when the failure is the server's and
    // there is another one; true when it moved.
    bool FailOver(const engine::Status& failure);
    // Uses the server with this base URL when the list holds it (the one that answered last in
    // an earlier run); false otherwise.
    bool Prefer(std::string_view base);

private:
    std::vector<std::string> bases_;
    size_t current_ = 0;
};

}  // namespace keel
