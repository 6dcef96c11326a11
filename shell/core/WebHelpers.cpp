#include "shell/core/WebHelpers.h"

#include <span>
#include <stdexcept>

#include "engine/core/BoundedJson.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"

namespace keel::UtilsExtend {

std::map<std::string, std::vector<uint8_t>, std::less<>>& fileDataCache() {
    static std::map<std::string, std::vector<uint8_t>, std::less<>> cache;
    return cache;
}

engine::Routine DownlodFile(std::string relativePath, std::string fullPath) {
    engine::WebRequest request = engine::WebRequest::Get(fullPath);
    request.SetMaxBody(kMaxDownloadBytes);
    request.Send();
    co_await request;
    const auto data = request.Data();
    const bool added = fileDataCache().try_emplace(relativePath, data.begin(), data.end()).second;
    if (!added) throw std::invalid_argument("An item with the same key has already been added. Key: " + relativePath);
}

std::optional<std::vector<uint8_t>> GetFileData(std::string_view filePath) {
    const auto found = fileDataCache().find(filePath);
    if (found == fileDataCache().end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> CachedText(std::string_view filePath) {
    const auto found = fileDataCache().find(filePath);
    if (found == fileDataCache().end()) return std::nullopt;
    return std::string(found->second.begin(), found->second.end());
}

std::optional<nlohmann::json> CachedJson(std::string_view filePath) {
    const auto found = fileDataCache().find(filePath);
    if (found == fileDataCache().end()) return std::nullopt;
    engine::JsonRead read = engine::ReadJson(std::span<const uint8_t>(found->second), kDataJsonLimits);
    if (!read) return std::nullopt;
    return std::move(read.value);
}

engine::Routine PostRequest(std::string url, std::function<void(engine::WebForm&)> dataField,
                            std::function<void(const std::string&)> returnCall,
                            std::function<void(const std::string&)> errorCall, std::chrono::milliseconds timeout) {
    if (!dataField) throw std::invalid_argument("PostRequest needs a dataField to fill the form");
    engine::WebForm form;
    dataField(form);
    engine::WebRequest request = engine::WebRequest::Post(url, form);
    request.SetTimeout(timeout);
    request.Send();
    co_await request;
    if (request.IsHttpError() || request.IsNetworkError()) {
        if (errorCall) errorCall(request.Error());
        engine::Log::Error(request.Error());
    } else if (returnCall) {
        returnCall(request.Text());
    }
}

}  // namespace keel::UtilsExtend
