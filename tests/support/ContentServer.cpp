/*
 * Serves the files below a root folder over HTTP for tests, with faults that can be switched on:
 * error statuses, delays, slow, stalled or cut-off bodies. Each GET or POST under the prefix
 * passes through Decide, which counts it and picks its status and delay; ServeFile then resolves
 * the path and range and leaves the body to Provide, while ServePost records and echoes what it
 * got. Handlers run on the HTTP library's threads, so mutex_ guards the faults, random numbers,
 * counts, posts and log they share with the test. Every deliberate wait goes through
 * WaitUnlessStopping, so that the destructor can end it.
 */
#include "support/ContentServer.h"

#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#if defined(__SANITIZE_THREAD__)
// The system's cpp-httplib is not built with ThreadSanitizer: its inline guard checks of
// function-local statics look unsynchronised to the memcmp/memcpy interceptors it calls. Ignore
// those interceptor calls made directly from that library; our own handlers stay checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace keel::test {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::string_view kHitsPath = "/_keel/hits";

// Compares whole path components, not characters: /srv/data2 is not within /srv/data, though the
// text begins the same. Both paths must already be canonical, as no ".." or link is resolved here.
bool IsWithin(const std::filesystem::path& root, const std::filesystem::path& path) {
    const auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end();
}

// A strong validator that changes when the file is rewritten: its size and modification time.
std::string EntityTag(const std::filesystem::path& file, uint64_t size) {
    struct stat info {};
    // In nanoseconds, so that two writes of equal length within one second still differ. If stat
    // fails the time is 0 and only the size tells versions apart.
    const int64_t modified =
        ::stat(file.c_str(), &info) == 0 ? int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec : 0;
    char text[64];
    // The double quotes belong to the tag, so a client can send it back in If-Range and it
    // compares equal as it stands. Two 16-digit numbers, three signs and the terminator need 36
    // bytes at most.
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified));
    return text;
}

// Both ends are inclusive, as in the header; last stays empty for an open range. "bytes=100-199"
// gives 100 and 199.
struct ByteRange {
    uint64_t first = 0;
    std::optional<uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; anything else (several ranges, suffix ranges) is served whole.
std::optional<ByteRange> ParseRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes=";
    if (!value.starts_with(kUnit)) return std::nullopt;
    value.remove_prefix(kUnit.size());
    ByteRange range;
    const char* end = value.data() + value.size();
    // The number must start right after the unit, so the suffix form "bytes=-500" fails here, as
    // does a number too large for 64 bits.
    auto [dash, ec] = std::from_chars(value.data(), end, range.first);
    if (ec != std::errc() || dash == end || *dash != '-') return std::nullopt;
    if (dash + 1 == end) return range;
    uint64_t last = 0;
    const auto [stop, lastError] = std::from_chars(dash + 1, end, last);
    // Text left after the second number, as in "0-1,5-6", means several ranges and is refused
    // along with a reversed range.
    if (lastError != std::errc() || stop != end || last < range.first) return std::nullopt;
    range.last = last;
    return range;
}

}  // namespace

// Maps the path from a URL to a file path below root, or to nothing when it is refused. The text
// is checked first, then the resolved path. The file need not exist: weakly_canonical accepts a
// missing tail, so ServeFile can answer 404 for it instead of 403.
std::optional<std::filesystem::path> ContentPath(const std::filesystem::path& root, std::string_view relative) {
    if (relative.empty() || relative.find('\\') != std::string_view::npos ||
        relative.find('\0') != std::string_view::npos || relative.front() == '/')
        return std::nullopt;
    size_t start = 0;
    // The comparison includes the end so that a trailing slash is noticed: for "a/" the second
    // round starts at 2, finds an empty segment and refuses the path. Without a slash at the end,
    // start becomes size + 1 and the loop stops.
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        start = end + 1;
    }
    std::error_code error;
    // Root is resolved too: if it were reached through a symbolic link, the resolved file path
    // would not begin with it and every file would be refused.
    const auto canonicalRoot = std::filesystem::weakly_canonical(root, error);
    if (error) return std::nullopt;
    // Symbolic links inside root must not lead out of it either.
    const auto path = std::filesystem::weakly_canonical(canonicalRoot / std::filesystem::path(relative), error);
    if (error || !IsWithin(canonicalRoot, path)) return std::nullopt;
    return path;
}

// What Decide settled for one request. The faults are a copy made under the lock, so a later
// SetFaults does not alter a response already on its way.
struct ContentServer::Decision {
    int status = 0;  // 0: serve the file
    ContentFaults faults;
};

ContentServer::ContentServer(std::filesystem::path root, ContentFaults faults, std::string host, int port)
    : root_(std::move(root)), server_(std::make_unique<httplib::Server>()), faults_(std::move(faults)) {
    random_.seed(faults_.seed);
    // An idle kept-alive connection holds its worker until the keep-alive time-out, and stopping
    // the server waits for every worker: answer one request per connection ("Connection: close")
    // so that a server stops in milliseconds.
    server_->set_keep_alive_max_count(1);
    // Handlers are in place before the port is opened and the thread starts, so no request can
    // arrive without one.
    Route();
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
    } else if (server_->bind_to_port(host, port)) {
        port_ = port;
    }
    // Thrown before the thread is started: the destructor does not run for a failed constructor,
    // and destroying a joinable thread would terminate the program.
    if (port_ <= 0) throw std::runtime_error("content server cannot listen on " + host + ":" + std::to_string(port));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The socket already listens; wait until the accept loop runs, so that stop() reaches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

ContentServer::~ContentServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a handler between checking the flag and falling asleep
        // cannot miss the notification.
        stopping_ = true;
    }
    stopped_.notify_all();
    // Comes after the wake-up because stopping waits for the workers, and one of them may be in a
    // stall of an hour.
    server_->stop();
    thread_.join();
}

std::string ContentServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(kPrefix);
}

std::string ContentServer::Url(std::string_view relativePath) const { return BaseUrl() + std::string(relativePath); }

// Starts the fault sequence afresh: failFirst counts from this call and the same seed gives the
// same random choices again. Hits and posts are kept.
void ContentServer::SetFaults(ContentFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    random_.seed(faults_.seed);
    contentRequests_ = 0;
}

int ContentServer::Hits(std::string_view relativePath) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(std::string(relativePath));
    return it == hits_.end() ? 0 : it->second;
}

int ContentServer::TotalHits() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [_, count] : hits_) total += count;
    return total;
}

std::map<std::string, int> ContentServer::AllHits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

std::vector<ContentPost> ContentServer::Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

void ContentServer::SetRequestLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

void ContentServer::Route() {
    // The group captures what follows the prefix; the handlers read it as matches[1], and it is
    // the key under which hits are counted.
    const std::string pattern = std::string(kPrefix) + "(.*)";
    server_->Get(pattern, [this](const httplib::Request& request, httplib::Response& response) {
        ServeFile(request, response);
        Answered(request, response);
    });
    server_->Post(pattern, [this](const httplib::Request& request, httplib::Response& response) {
        ServePost(request, response);
        Answered(request, response);
    });
    server_->Get(std::string(kHitsPath),
                 [this](const httplib::Request&, httplib::Response& response) { ServeHits(response); });
}

ContentServer::Decision ContentServer::Decide(const std::string& relative) {
    std::unique_lock lock(mutex_);
    // Counted before any fault is chosen, so requests that are made to fail are hits as well.
    ++hits_[relative];
    Decision decision{0, faults_};
    const int ordinal = ++contentRequests_;
    // GET and POST share the ordinal: with failFirst 2, the first two content requests since
    // SetFaults fail and the third is judged by failRate. The random number lies below 1, so a
    // rate of 1 fails every request.
    const bool failed = ordinal <= faults_.failFirst || (faults_.failRate > 0 && std::uniform_real_distribution<double>(
                                                                                     0, 1)(random_) < faults_.failRate);
    if (failed) {
        decision.status = faults_.failStatus;
    } else if (const auto it = faults_.statusByPath.find(relative); it != faults_.statusByPath.end()) {
        decision.status = it->second;
    } else if (const auto all = faults_.statusByPath.find("*"); all != faults_.statusByPath.end()) {
        decision.status = all->second;
    }
    auto delay = faults_.latency;
    if (faults_.latencyJitter.count() > 0)
        delay += std::chrono::milliseconds(
            std::uniform_int_distribution<int64_t>(0, faults_.latencyJitter.count())(random_));
    // Released before the delay, since WaitUnlessStopping takes the mutex itself and other
    // requests should not queue behind this one's latency.
    lock.unlock();
    if (delay.count() > 0) WaitUnlessStopping(std::chrono::steady_clock::now() + delay);
    return decision;
}

void ContentServer::ServeFile(const httplib::Request& request, httplib::Response& response) {
    const std::string relative = request.matches[1];
    const Decision decision = Decide(relative);
    // Comes before the path is looked at, so a chosen fault status is returned even for a missing
    // or refused path.
    if (decision.status != 0) {
        response.status = decision.status;
        response.set_content("status " + std::to_string(decision.status) + "\n", "text/plain");
        return;
    }
    const auto file = ContentPath(root_, relative);
    if (!file) {
        response.status = 403;
        response.set_content("forbidden path\n", "text/plain");
        return;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(*file, error);
    if (error || !std::filesystem::is_regular_file(*file)) {
        response.status = 404;
        response.set_content("not found\n", "text/plain");
        return;
    }
    const std::string tag = EntityTag(*file, size);
    response.set_header("ETag", tag);
    // Ranges are answered here only: the HTTP library would apply them to a 200 answer.
    const_cast<httplib::Request&>(request).ranges.clear();
    std::optional<ByteRange> range;
    // With ignoreRanges the client gets the whole file with status 200 and no Accept-Ranges, as
    // from a server that knows no ranges.
    if (!decision.faults.ignoreRanges && request.has_header("Range")) {
        response.set_header("Accept-Ranges", "bytes");
        const std::string condition = request.get_header_value("If-Range");
        // A client resuming a file that has changed since sends the old tag; it then gets the
        // whole new file instead of a piece that does not fit what it has.
        if (condition.empty() || condition == tag) range = ParseRange(request.get_header_value("Range"));
    }
    // For 100 bytes, "bytes=99-" still gets one byte and "bytes=100-" gets 416. An empty file
    // answers 416 to any range, which also keeps size - 1 below from wrapping round.
    if (range && range->first >= size) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("range not satisfiable\n", "text/plain");
        return;
    }
    if (!range) {
        response.status = 200;
        Provide(response, *file, 0, size, decision.faults);
        return;
    }
    // An end beyond the file is cut to its last byte: "bytes=90-200" of 100 bytes gives 90-99/100,
    // a length of 10.
    const uint64_t last = std::min(range->last.value_or(size - 1), size - 1);
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" +
                                             std::to_string(size));
    Provide(response, *file, range->first, last - range->first + 1, decision.faults);
}

// Serves length bytes of file from byte first; the faults count bytes of what is served.
void ContentServer::Provide(httplib::Response& response, const std::filesystem::path& file, uint64_t first,
                            uint64_t length, const ContentFaults& faults) {
    // Shared because the library calls the provider after this method has returned, and the
    // std::function holding it must be copyable, which a stream is not.
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    const uint64_t size = length;
    // Only the sending stops at half; the length announced below stays the full size, so the
    // receiver can tell that the body was cut off.
    const uint64_t limit = faults.truncate ? size / 2 : size;
    const uint64_t rate = faults.bytesPerSecond;
    // Slices of about 10 ms, so that a receiver sees a steady rate over any window.
    const size_t chunk = rate > 0 ? std::clamp<size_t>(rate / 100, 1, kChunk) : kChunk;
    const auto start = std::chrono::steady_clock::now();
    // Shared by all copies of the provider, so that the pause happens once in a response and not
    // again at each later offset.
    auto stalled = std::make_shared<bool>(false);
    // Writes the next piece at offset; false ends the response early, closing the connection.
    auto send = [this, stream, first, limit, rate, chunk, start, stalled, faults](uint64_t offset,
                                                                                  httplib::DataSink& sink) {
        if (offset >= limit) return false;
        if (faults.stallAfter > 0 && offset >= faults.stallAfter && !*stalled) {
            *stalled = true;
            // Without a duration the stall lasts an hour, in practice until the receiver gives up
            // or the server stops.
            const auto pause = faults.stallFor.count() > 0 ? faults.stallFor : std::chrono::hours(1);
            if (!WaitUnlessStopping(std::chrono::steady_clock::now() + pause)) return false;
        }
        if (rate > 0) {
            // Reckoned from the start of the response, not from the previous piece, so delays do
            // not add up: at 1000 bytes per second, offset 500 is due after 0.5 s. After a stall,
            // pieces go out without waiting until the schedule is caught up.
            const auto due = start + std::chrono::microseconds(offset * 1'000'000 / rate);
            if (!WaitUnlessStopping(due)) return false;
        }
        uint64_t piece = std::min<uint64_t>(chunk, limit - offset);
        // Ends a piece exactly where the stall begins: with stallAfter 100,000 and no rate, the
        // pieces are 65,536 and 34,464 bytes.
        if (offset < faults.stallAfter) piece = std::min(piece, faults.stallAfter - offset);
        std::string buffer(static_cast<size_t>(piece), '\0');
        stream->seekg(static_cast<std::streamoff>(first + offset));
        stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // Nothing could be read, for example because the file has become shorter since its size
        // was taken; the response ends early.
        if (stream->gcount() <= 0) return false;
        return sink.write(buffer.data(), static_cast<size_t>(stream->gcount()));
    };
    if (faults.chunked) {
        response.set_chunked_content_provider("application/octet-stream", [send, limit, truncate = faults.truncate](
                                                                              size_t offset, httplib::DataSink& sink) {
            // No length is announced in this form, so the end is marked by done(). A truncated
            // body goes on to send, which returns false, and the receiver never sees the end mark.
            if (offset >= limit && !truncate) {
                sink.done();
                return true;
            }
            return send(offset, sink);
        });
    } else {
        response.set_content_provider(
            static_cast<size_t>(size), "application/octet-stream",
            [send](size_t offset, size_t, httplib::DataSink& sink) { return send(offset, sink); });
    }
}

void ContentServer::ServePost(const httplib::Request& request, httplib::Response& response) {
    const std::string relative = request.matches[1];
    const Decision decision = Decide(relative);
    {
        // Recorded after the delay from Decide and whatever the status, so the test also sees
        // posts that were answered with a fault.
        std::lock_guard lock(mutex_);
        ContentPost post{relative, request.get_header_value("Content-Type"), request.body, {}};
        for (const auto& [name, value] : request.params) post.fields.emplace(name, value);
        posts_.push_back(std::move(post));
    }
    response.status = decision.status != 0 ? decision.status : 200;
    response.set_content(request.body, "text/plain");
}

// Does not go through Decide: reading the counts adds no hit, uses up no failFirst and suffers no
// fault.
void ContentServer::ServeHits(httplib::Response& response) const {
    const nlohmann::json hits = AllHits();
    response.set_content(hits.dump(), "application/json");
}

// True when the time was reached, false when the server is stopping; a time already past returns
// at once. The caller must not hold mutex_.
bool ContentServer::WaitUnlessStopping(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_until(lock, until, [this] { return stopping_; });
}

void ContentServer::Answered(const httplib::Request& request, const httplib::Response& response) {
    std::function<void(const std::string&)> log;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so that the log may itself call Hits or
        // other methods that take the mutex.
        log = log_;
    }
    if (!log) return;
    // A body from a provider has its length in content_length_, a fixed one in body. This is the
    // announced length, not the bytes sent, and a chunked response is logged as 0.
    const size_t length = response.content_length_ != 0 ? response.content_length_ : response.body.size();
    std::string line =
        request.method + " " + request.path + " " + std::to_string(response.status) + " " + std::to_string(length);
    if (request.has_header("Range")) line += " " + request.get_header_value("Range");
    log(line);
}

}  // namespace keel::test
