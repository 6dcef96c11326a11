#include "shell/core/FilesJson.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/TextEncoding.h"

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

void LogDecodeFailure(const std::exception& failure, std::string_view json) {
    engine::Log::Error(std::string(failure.what()) + std::string(json));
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

std::string ReadDataText(std::string_view filePath) {
    const fs::path path = DataFilePath(filePath);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw fs::filesystem_error("cannot open the file", path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return TextEncoding::DecodeDetectingBom(TextEncoding::AsBytes(bytes));
}

void WriteDataText(std::string_view filePath, std::string_view text) {
    const fs::path path = DataFilePath(filePath);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) throw fs::filesystem_error("cannot write the file", path, std::make_error_code(std::errc::io_error));
    engine::Log::Info(std::string(filePath) + "写入成功!!");
}

std::vector<std::string> LoadAllFiles(std::string_view relativeFilePath, std::optional<std::string_view> mask) {
    const fs::path folder = relativeFilePath.empty() ? DataFilePath(".") : DataFilePath(relativeFilePath);
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (!mask || Matches(*mask, entry.path().filename().string())) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string FileOrFolderName(std::string_view path) {
    const size_t last = path.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string GetConfigPath() { return "jar:file://" + engine::Application::DataPath() + "!/assets/"; }

}  // namespace keel::UtilsExtend
