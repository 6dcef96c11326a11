#include "engine/web/detail/LocalFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/core/AsciiText.h"
#include "engine/core/FileDescriptor.h"
#include "engine/web/detail/BundleFailure.h"

namespace keel::engine::detail {
namespace {

// Bytes read at a time: large enough for few system calls, small enough that a cancel is seen soon.
constexpr size_t kSlice = size_t{256} << 10;

void Fail(Transfer& t, WebRequestResult result, FailureCause cause, std::string text) {
    t.result = result;
    t.status = Status::Fail(cause, std::move(text));
}

// A file that is not there (or is a folder) is missing; one that is there but cannot be read says why.
void FailRead(Transfer& t, const std::string& path, int error) {
    const bool absent = error == ENOENT || error == ENOTDIR || error == EISDIR;
    std::string text = absent ? "there is no file " + path : "cannot read " + path + ": " + std::strerror(error);
    if (t.sink != nullptr) text = "Bundle '" + t.version.name + "' is missing: " + text;
    // The cause is FileMissing in both cases; only the text tells an absent file from an
    // unreadable one.
    Fail(t, WebRequestResult::ConnectionError, FailureCause::FileMissing, std::move(text));
}

// A failure of the sink: its store's words.
void FailStore(Transfer& t, const Status& failure) {
    // The text may quote the hash the sink received, so this must run while the transfer still
    // holds its sink.
    Fail(t, WebRequestResult::DataProcessingError, failure.Cause(), BundleFailureText(t, failure));
}

}  // namespace

std::optional<std::string> LocalFilePath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || !AsciiEqualsIgnoringCase(url.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (rest.size() >= 9 && AsciiEqualsIgnoringCase(rest.substr(0, 9), "localhost")) rest.remove_prefix(9);
    if (!rest.starts_with('/')) return std::nullopt;
    int length = 0;
    // The leading slash means rest is not empty. That matters because libcurl takes a length of 0
    // as a request to call strlen, and a view need not end in a NUL.
    char* decoded = curl_easy_unescape(nullptr, rest.data(), static_cast<int>(rest.size()), &length);
    if (decoded == nullptr) return std::nullopt;
    std::string path(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    // A path with a NUL in it is no file name.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

void ReadLocalFile(Transfer& t, const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        FailRead(t, path, errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        FailRead(t, path, errno);
        return;
    }
    // Opening a folder for reading succeeds, so its kind has to be checked here. Other special
    // files are reported as absent.
    if (!S_ISREG(info.st_mode)) {
        FailRead(t, path, S_ISDIR(info.st_mode) ? EISDIR : ENOENT);
        return;
    }
    if (t.sink != nullptr) {
        // A partial an earlier attempt left is of no use: the local file is read whole.
        t.sink->PrepareResume();
        if (t.sink->ResumeOffset() > 0) {
            if (const Status rewound = t.sink->Rewind({}); !rewound) {
                FailStore(t, rewound);
                return;
            }
        }
    } else if (info.st_size > 0) {
        const auto size = static_cast<uint64_t>(info.st_size);
        // Only a reservation: with a cap of 100 and a file of 5000 bytes it asks for 101. The loop
        // enforces the cap, whatever size the file had when it was opened.
        t.body.reserve(static_cast<size_t>(t.maxBody > 0 ? std::min(size, t.maxBody + 1) : size));
    }
    std::vector<uint8_t> slice(kSlice);
    uint64_t total = 0;
    while (true) {
        // Abort sets this flag from another thread. It is looked at once per slice, before the
        // next read.
        if (t.cancelled.load(std::memory_order_relaxed)) {
            Fail(t, WebRequestResult::ConnectionError, FailureCause::Transfer, "the request was cancelled");
            return;
        }
        const ssize_t n = ::read(fd.Get(), slice.data(), slice.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved at once, because later calls may change errno.
            const int error = errno;
            t.body.clear();
            FailRead(t, path, error);
            return;
        }
        if (n == 0) break;
        const std::span<const uint8_t> bytes(slice.data(), static_cast<size_t>(n));
        // Checked before the slice is handed on, so no byte past the cap reaches the body or the
        // sink. With a cap of 300000, a first slice of 262144 passes and a second of the same size
        // would make 524288 and fails; a body of exactly 300000 is accepted.
        if (t.maxBody > 0 && total + bytes.size() > t.maxBody) {
            t.body.clear();
            Fail(t, WebRequestResult::DataProcessingError, FailureCause::TruncatedBody,
                 "the body of " + t.url + " runs past its " + std::to_string(t.maxBody) + " bytes");
            return;
        }
        if (t.sink == nullptr) {
            t.body.insert(t.body.end(), bytes.begin(), bytes.end());
        } else if (const Status appended = t.sink->Append(bytes); !appended) {
            FailStore(t, appended);
            return;
        }
        total += bytes.size();
        // Both counts are equal here, since a local read starts at byte 0 and continues nothing.
        t.received.store(total, std::memory_order_relaxed);
        t.fetched.store(total, std::memory_order_relaxed);
    }
    if (t.sink == nullptr) {
        t.result = WebRequestResult::Success;
        return;
    }
    // Reading every byte is not yet success for a bundle: a copy with the wrong hash fails here,
    // and the file is named only after the commit has succeeded.
    if (const Status committed = t.sink->Commit(); !committed) {
        FailStore(t, committed);
        return;
    }
    t.result = WebRequestResult::Success;
    t.storedFile = t.sink->File();
}

}  // namespace keel::engine::detail
