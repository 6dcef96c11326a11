#include "shell/core/FilesJson.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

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

// The files are opened beneath the data folder (detail/OpenBeneath.h), not at the path
// DataFilePath checked: a check followed by an open by name would follow a link that is dangling
// at the check, or one swapped in between the two.
engine::FileDescriptor OpenData(std::string_view relative, int flags) {
    return detail::OpenBeneath(fs::path(StreamPath()), fs::path(relative), flags);
}

std::string ReadDataText(std::string_view filePath) {
    const fs::path path = DataFilePath(filePath);
    const engine::FileDescriptor file = OpenData(filePath, O_RDONLY);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw fs::filesystem_error("cannot read the file", path, std::error_code(errno, std::generic_category()));
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return TextEncoding::DecodeDetectingBom(TextEncoding::AsBytes(bytes));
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
