#include "shell/core/FilesJson.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/TextEncoding.h"
#include "shell/core/detail/OpenBeneath.h"

namespace keel::UtilsExtend {
namespace {

namespace fs = std::filesystem;

bool Inside(const fs::path& folder, const fs::path& path) {
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

bool Matches(std::string_view mask, std::string_view name) {
    // Classic wildcard matching with one back-tracking point for the latest "*".
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m, ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++, resume = n;
        } else if (star != std::string_view::npos) {
            m = star + 1, n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

std::string TrimCommas(std::string_view joined) {
    const size_t first = joined.find_first_not_of(',');
    if (first == std::string_view::npos) return "";
    return std::string(joined.substr(first, joined.find_last_not_of(',') - first + 1));
}

JsonNumberError::JsonNumberError(std::string number, std::string range)
    : number_(std::move(number)), range_(std::move(range)) {
    Compose();
}

void JsonNumberError::Within(std::string_view key) {
    // A JSON pointer writes "~" as "~0" and "/" as "~1".
    std::string segment = "/";
    for (const char c : key) segment += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    pointer_.insert(0, segment);
    Compose();
}

void JsonNumberError::Within(size_t index) {
    pointer_.insert(0, "/" + std::to_string(index));
    Compose();
}

void JsonNumberError::Compose() {
    text_ = "the number " + number_ + (pointer_.empty() ? "" : " at " + pointer_) + " is outside " + range_ + ": ";
}

void ThrowJsonNumberOutOfRange(const nlohmann::json& number, int64_t low, uint64_t high) {
    throw JsonNumberError(number.dump(), fmt::format("{} to {}", low, high));
}

void ThrowJsonNumberOutOfRange(const nlohmann::json& number, float low, float high) {
    throw JsonNumberError(number.dump(), fmt::format("{} to {}", low, high));
}

void LogDecodeFailure(const std::exception& failure, std::string_view json) {
    std::string line = failure.what();
    if (json.size() > kLoggedInputBytes) {
        line.append(json.substr(0, kLoggedInputBytes)).append("…");
    } else {
        line.append(json);
    }
    engine::Log::Error(line);
}

std::optional<nlohmann::json> ParseDataJson(std::string_view json) {
    engine::JsonRead read = engine::ReadJson(json, kDataJsonLimits);
    if (read) return std::move(read.value);
    // A syntax error is told in the parser's own words, as before the limits; a limit as what it is.
    std::string_view detail = read.detail;
    constexpr std::string_view kNotJson = "is not valid JSON (";
    if (read.fault == engine::JsonFault::NotJson && detail.starts_with(kNotJson) && detail.ends_with(')'))
        detail = detail.substr(kNotJson.size(), detail.size() - kNotJson.size() - 1);
    LogDecodeFailure(
        std::runtime_error(read.fault == engine::JsonFault::NotJson ? std::string(detail)
                                                                    : "the JSON text " + std::string(detail) + ": "),
        json);
    return std::nullopt;
}

std::string StreamPath() { return engine::Application::PersistentDataPath(); }

fs::path DataFilePath(std::string_view relative) {
    const fs::path base = fs::weakly_canonical(fs::path(StreamPath()));
    const fs::path given(relative);
    if (relative.empty() || given.is_absolute() || given.has_root_name())
        throw std::invalid_argument("not a path inside the data folder: " + std::string(relative));
    const fs::path joined = fs::weakly_canonical(base / given);
    if (!Inside(base, joined)) throw std::invalid_argument("the path leaves the data folder: " + std::string(relative));
    return joined;
}

// The files are opened beneath the data folder (detail/OpenBeneath.h), not at the path
// DataFilePath checked: a check followed by an open by name would follow a link that is dangling
// at the check, or one swapped in between the two.
engine::FileDescriptor OpenData(std::string_view relative, int flags) {
    return detail::OpenBeneath(fs::path(StreamPath()), fs::path(relative), flags);
}

// The file's bytes, at most maxBytes and one more: more than maxBytes tells the file is larger.
std::string ReadDataBytes(std::string_view filePath, size_t maxBytes) {
    const fs::path path = DataFilePath(filePath);
    const engine::FileDescriptor file = OpenData(filePath, O_RDONLY);
    std::string bytes;
    char chunk[65536];
    while (bytes.size() <= maxBytes) {
        const size_t want = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
        const ssize_t n = ::read(file.Get(), chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw fs::filesystem_error("cannot read the file", path, std::error_code(errno, std::generic_category()));
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

std::string ReadDataText(std::string_view filePath) {
    return TextEncoding::DecodeDetectingBom(TextEncoding::AsBytes(ReadDataBytes(filePath, SIZE_MAX - 1)));
}

std::optional<nlohmann::json> ReadDataJson(std::string_view filePath) {
    const std::string bytes = ReadDataBytes(filePath, kDataJsonLimits.maxBytes);
    if (bytes.size() > kDataJsonLimits.maxBytes) {
        LogDecodeFailure(std::runtime_error(
                             fmt::format("the file {} is larger than {} bytes: ", filePath, kDataJsonLimits.maxBytes)),
                         bytes);
        return std::nullopt;
    }
    return ParseDataJson(TextEncoding::DecodeDetectingBom(TextEncoding::AsBytes(bytes)));
}

void WriteDataText(std::string_view filePath, std::string_view text) {
    const fs::path path = DataFilePath(filePath);
    engine::FileDescriptor file = OpenData(filePath, O_WRONLY | O_CREAT | O_TRUNC);
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(file.Get(), text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw fs::filesystem_error("cannot write the file", path, std::error_code(errno, std::generic_category()));
        at += static_cast<size_t>(n);
    }
    if (!file.Close())
        throw fs::filesystem_error("cannot write the file", path, std::error_code(errno, std::generic_category()));
    engine::Log::Info(std::string(filePath) + "写入成功!!");
}

std::vector<std::string> LoadAllFiles(std::string_view relativeFilePath, std::optional<std::string_view> mask) {
    const std::string_view relative = relativeFilePath.empty() ? "." : relativeFilePath;
    const fs::path folder = DataFilePath(relative);
    engine::FileDescriptor opened = OpenData(relative, O_RDONLY | O_DIRECTORY);
    // The listing reads the folder that was opened; fdopendir takes the descriptor over.
    DIR* dir = ::fdopendir(opened.Get());
    if (dir == nullptr)
        throw fs::filesystem_error("cannot list the folder", folder, std::error_code(errno, std::generic_category()));
    opened.Release();
    std::vector<std::string> files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!mask || Matches(*mask, name)) files.push_back((folder / name).string());
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

std::string FileOrFolderName(std::string_view path) {
    const size_t last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string GetConfigPath() { return "jar:file://" + engine::Application::DataPath() + "!/assets/"; }

}  // namespace keel::UtilsExtend
