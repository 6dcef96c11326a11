#pragma once
// A development content server: serves the files of a root folder under /download/ashgrove/ on
// loopback, with fault injection (failed requests, chosen status codes, bodies cut short,
// bandwidth limit, latency) and per-path hit counts. Tests start one in-process on a free port;
// apps/keel-serve wraps it in a command line.
//
// Routes: GET/HEAD /download/ashgrove/<path> serves <root>/<path>; POST to the same paths
// answers with the request body and records it; GET /_keel/hits answers the hit counts as JSON.
// Files carry an ETag made of their size and modification time; "Range: bytes=N-" (or N-M) is
// answered with 206 and Content-Range, unless an If-Range names another ETag (then 200 and the
// whole file); a range starting past the end is answered with 416.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace keel::test {

struct ContentFaults {
    // The first failFirst content requests, and a seeded failRate share of them, answer failStatus.
    int failFirst = 0;
    double failRate = 0.0;
    uint32_t seed = 1;
    int failStatus = 500;
    // Status codes for chosen paths (relative to the content prefix); the key "*" means every path.
    std::map<std::string, int> statusByPath{};
    // Announce the whole length, send about half the body, then close the connection.
    bool truncate = false;
    // Send bodies in chunks without a Content-Length.
    bool chunked = false;
    // Bandwidth limit for bodies in bytes per second, paced in slices of about 10 ms; 0 means none.
    uint64_t bytesPerSecond = 0;
    // Answer range requests with 200 and the whole body, as a server without range support does.
    bool ignoreRanges = false;
    // Delay before every content response, plus a seeded random share of latencyJitter.
    std::chrono::milliseconds latency{0};
    std::chrono::milliseconds latencyJitter{0};
    // After this many bytes of a body, send nothing more for stallFor (0: until the server stops);
    // 0 bytes means no stall.
    uint64_t stallAfter = 0;
    std::chrono::milliseconds stallFor{0};
};

struct ContentPost {
    std::string path;
    std::string contentType;
    std::string body;
    std::multimap<std::string, std::string> fields;
};

class ContentServer {
public:
    static constexpr std::string_view kPrefix = "/download/ashgrove/";

    // Binds host:port (port 0 picks a free one) and starts serving at once; throws when binding fails.
    explicit ContentServer(std::filesystem::path root, ContentFaults faults = {}, std::string host = "127.0.0.1",
                           int port = 0);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/download/ashgrove/"
    std::string BaseUrl() const;
    std::string Url(std::string_view relativePath) const;
    const std::filesystem::path& Root() const { return root_; }

    // Replaces the faults; restarts the fail-first count and the fail-rate draws from the seed.
    void SetFaults(ContentFaults faults);
    // Requests that asked for a path relative to the prefix (whatever their outcome).
    int Hits(std::string_view relativePath) const;
    int TotalHits() const;
    std::map<std::string, int> AllHits() const;
    std::vector<ContentPost> Posts() const;
    // Called with one line per answered request ("GET /download/ashgrove/a.txt 200 5"); a request
    // that asked for a range has it at the end ("GET /download/ashgrove/a.txt 206 3 bytes=2-").
    void SetRequestLog(std::function<void(const std::string&)> log);

private:
    struct Decision;

    void Route();
    void ServeFile(const httplib::Request& request, httplib::Response& response);
    void ServePost(const httplib::Request& request, httplib::Response& response);
    void ServeHits(httplib::Response& response) const;
    Decision Decide(const std::string& relative);
    void Provide(httplib::Response& response, const std::filesystem::path& file, uint64_t first, uint64_t length,
                 const ContentFaults& faults);
    bool WaitUnlessStopping(std::chrono::steady_clock::time_point until);
    void Answered(const httplib::Request& request, const httplib::Response& response);

    std::filesystem::path root_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    ContentFaults faults_;
    std::mt19937 random_;
    int contentRequests_ = 0;
    std::map<std::string, int> hits_;
    std::vector<ContentPost> posts_;
    std::function<void(const std::string&)> log_;
};

// The file below root that a request path (relative to the prefix, already URL-decoded) names,
// or none when the path is empty, has "." or ".." segments, a backslash or NUL, or leaves root.
std::optional<std::filesystem::path> ContentPath(const std::filesystem::path& root, std::string_view relative);

}  // namespace keel::test
