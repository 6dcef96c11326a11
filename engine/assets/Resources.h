#pragma once
// The player's built-in resources: a folder shipped with the player (a setting; by default
// "Resources" below the application's data folder) and the built-in font.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"

namespace keel::engine {

class Resources {
public:
    static constexpr std::string_view kBuiltinFontName = "Arial.ttf";

    static void SetFolder(std::filesystem::path folder);
    static std::filesystem::path Folder();

    // Every sprite of every PNG below path (relative to the folder, "/"-separated; empty for
    // the whole folder), in sorted file order, each PNG cut as its ".sprite.json" says (see
    // SpriteSheet.h; a sheet is read within kSpriteSheetLimits). A path that leaves the folder,
    // or a file that cannot be read, is logged as an error; the rest load all the same.
    static std::vector<std::shared_ptr<Sprite>> LoadAllSprites(std::string_view path);

    // The built-in font of that name ("Arial.ttf"), a Font without a file; none, logged, for
    // any other name. The same object every time.
    static std::shared_ptr<Font> GetBuiltinFont(std::string_view name);
};

}  // namespace keel::engine
