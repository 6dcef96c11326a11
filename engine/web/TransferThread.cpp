#include "engine/web/TransferThread.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace keel::engine {

namespace {

// Bodies announce their length; trust it for reserving only up to this many bytes.
constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;
// Larger reads than the default 16 KiB: fewer callbacks and system calls on fast links.
constexpr long kReceiveBuffer = 512L * 1024;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

// A transfer while it runs on the transfer thread, with the libcurl handle that carries it.
struct TransferThread::Running {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    EVP_MD_CTX* digest = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Running() {
        if (digest != nullptr) EVP_MD_CTX_free(digest);
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        auto& body = self.transfer->body;
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(data),
                    reinterpret_cast<const uint8_t*>(data) + length);
        if (self.digest != nullptr) EVP_DigestUpdate(self.digest, data, length);
        self.transfer->received.fetch_add(length, std::memory_order_relaxed);
        return length;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& self = *static_cast<Running*>(user);
        const size_t length = size * count;
        const std::string_view line(data, length);
        auto& t = *self.transfer;
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or a 100 Continue) replaces the previous one's headers.
            t.headers.clear();
            t.statusLine = Trim(line);
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            t.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        } else if (Trim(line).empty()) {
            self.ReserveBody();
        }
        return length;
    }

    void ReserveBody() {
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            transfer->body.reserve(static_cast<size_t>(std::min(length, kMaxReserve)));
    }
};

TransferThread& TransferThread::Instance() {
    static TransferThread instance;
    return instance;
}

TransferThread::TransferThread() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl failed to initialise");
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw std::runtime_error("libcurl multi handle could not be created");
    thread_ = std::thread([this] { Loop(); });
}

TransferThread::~TransferThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void TransferThread::Start(std::shared_ptr<Transfer> transfer) { Post({false, std::move(transfer)}); }

void TransferThread::Abort(std::shared_ptr<Transfer> transfer) { Post({true, std::move(transfer)}); }

void TransferThread::Post(Command command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_);
}

void TransferThread::Loop() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::unordered_map<Transfer*, std::unique_ptr<Running>> running;
    using RunningMap = decltype(running);

    const auto add = [&](std::shared_ptr<Transfer> transfer) {
        auto r = std::make_unique<Running>();
        r->transfer = std::move(transfer);
        const Transfer& t = *r->transfer;
        CURL* easy = curl_easy_init();
        r->easy = easy;
        if (t.hashBody) {
            r->digest = EVP_MD_CTX_new();
            EVP_DigestInit_ex(r->digest, EVP_sha256(), nullptr);
        }
        curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, r.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Running::OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, r.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Running::OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, r.get());
        if (t.timeout.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeout.count()));
        if (t.method == WebMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (t.method == WebMethod::Post) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.postBody.c_str());
        }
        curl_multi_add_handle(multi, easy);
        running.emplace(r->transfer.get(), std::move(r));
    };

    const auto drop = [&](RunningMap::iterator it) {
        curl_multi_remove_handle(multi, it->second->easy);
        curl_easy_cleanup(it->second->easy);
        running.erase(it);
    };

    const auto finish = [&](CURL* easy, CURLcode code) {
        void* user = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
        auto* r = static_cast<Running*>(user);
        std::shared_ptr<Transfer> transfer = r->transfer;
        Transfer& t = *transfer;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.responseCode);
        if (r->digest != nullptr) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(r->digest, digest, &length);
            std::copy_n(digest, t.bodyHash.size(), t.bodyHash.begin());
        }
        if (code != CURLE_OK) {
            t.result = WebRequestResult::ConnectionError;
            t.error = r->errorBuffer[0] != '\0' ? r->errorBuffer : curl_easy_strerror(code);
        } else if (t.responseCode >= 400) {
            t.result = WebRequestResult::ProtocolError;
            t.error = !t.statusLine.empty() ? t.statusLine : "HTTP error " + std::to_string(t.responseCode);
        } else {
            t.result = WebRequestResult::Success;
        }
        drop(running.find(&t));
        transfer->done.store(true, std::memory_order_release);
    };

    while (true) {
        std::vector<Command> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            if (!command.abort) {
                add(std::move(command.transfer));
            } else if (auto it = running.find(command.transfer.get()); it != running.end()) {
                drop(it);
            }
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    while (!running.empty()) drop(running.begin());
}

}  // namespace keel::engine
