/*
 * Loads sprites from the PNG files under a resources folder and hands out the built-in font.
 * LoadAllSprites checks the path, PngFiles lists the files, and LoadSprites reads each one and
 * cuts it by the sheet file beside it, if there is one. No sprites are kept here: each call reads
 * the files again, from the folder set at that moment.
 */
#include "engine/assets/Resources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/assets/SpriteSheet.h"
#include "engine/assets/ZipReader.h"
#include "engine/core/Application.h"
#include "engine/core/AsciiText.h"
#include "engine/core/BoundedJson.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace keel::engine {
namespace {

// Empty means the default folder. As a function's static it is constructed on first use, so
// SetFolder also works during static initialisation.
std::optional<fs::path>& FolderSetting() {
    static std::optional<fs::path> folder;
    return folder;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsPng(const fs::path& path) { return AsciiLower(path.extension().string()) == ".png"; }

std::vector<fs::path> PngFiles(const fs::path& under) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A path may name one file or a whole tree. One that does not exist sets ec and gives an empty
    // list instead of an exception.
    if (fs::is_regular_file(under, ec)) return IsPng(under) ? std::vector{under} : files;
    for (auto it = fs::recursive_directory_iterator(under, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && IsPng(it->path())) files.push_back(it->path());
    // Directory order is unspecified; sorting gives the sprites the same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::shared_ptr<Sprite>> LoadSprites(const fs::path& png, const fs::path& folder) {
    // For folder "Resources", the file "Resources/ui/icons.png" gets the name "ui/icons", with
    // forward slashes on every platform.
    const std::string name = fs::relative(png, folder).replace_extension().generic_string();
    auto texture = Texture::FromPng(name, ReadBytes(png));
    // "icons.png" looks for "icons.sprite.json" in the same folder; without it, a null sheet is
    // passed on below.
    const fs::path sheetFile = fs::path(png).replace_extension(".sprite.json");
    std::optional<nlohmann::json> sheet;
    if (fs::exists(sheetFile)) {
        auto read = ReadJsonFile(sheetFile, kSpriteSheetLimits);
        if (read.fault == JsonFault::NotJson) throw AssetError(sheetFile.string() + " is not valid JSON");
        if (!read) throw AssetError(sheetFile.string() + " " + read.detail);
        sheet = std::move(read.value);
    }
    return CutSprites(texture, SpriteSheetDescriptors(sheet ? &*sheet : nullptr, png.stem().string()));
}

}  // namespace

void Resources::SetFolder(fs::path folder) { FolderSetting() = std::move(folder); }

fs::path Resources::Folder() {
    if (FolderSetting()) return *FolderSetting();
    return fs::path(Application::DataPath()) / "Resources";
}

std::vector<std::shared_ptr<Sprite>> Resources::LoadAllSprites(std::string_view path) {
    std::vector<std::shared_ptr<Sprite>> sprites;
    // The empty path is let through separately because it stands for the whole folder.
    if (!path.empty() && !ZipReader::IsSafeEntryName(path)) {
        Log::Error("Resources: path " + std::string(path) + " leaves the resources folder");
        return sprites;
    }
    const fs::path folder = Folder();
    for (const fs::path& png : PngFiles(path.empty() ? folder : folder / std::string(path))) {
        try {
            // LoadSprites returns before anything is appended, so a file that fails adds none of
            // its sprites and the loop goes on with the next.
            for (auto& s : LoadSprites(png, folder)) sprites.push_back(std::move(s));
        } catch (const AssetError& e) {
            Log::Error(std::string("Resources: ") + e.what());
        }
    }
    return sprites;
}

std::shared_ptr<Font> Resources::GetBuiltinFont(std::string_view name) {
    // Created once, so each caller shares the same font object. The name must match exactly,
    // including case.
    static const auto builtin = std::make_shared<Font>(std::string(kBuiltinFontName), std::vector<uint8_t>{}, true);
    if (name == kBuiltinFontName) return builtin;
    Log::Error("Resources: no built-in font " + std::string(name));
    return nullptr;
}

}  // namespace keel::engine
