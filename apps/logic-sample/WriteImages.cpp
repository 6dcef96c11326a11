// logic-sample-images <folder>: writes the metadata images of the logic module into <folder>
// under the AOTDefine names, each the ABI record of the player library that name stands for, as
// this build defines it. The content build then packs them into scripts_p beside the module.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "apps/common/CommandLine.h"
#include "engine/hotload/MetadataImage.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/Const.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes the logic module's metadata images into a folder"};
    std::filesystem::path folder;
    app.add_option("folder", folder, "folder to write the images into (created if missing)")->required();
    keel::apps::SetExitCodes(app, {{0, "done"}, {1, "an image could not be written"}, {2, "bad command line"}});
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    // Keeps keel_shell loaded (and its ABI record registered) even with --as-needed linking.
    (void)keel::Const::GetCurPlatForm();
    std::filesystem::create_directories(folder);
    const auto& names = keel::AOTDefine::AOTMetaAssemblyNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const auto bytes = keel::engine::WriteMetadataImage(keel::AOTDefine::LibraryOf(i));
        std::ofstream out(folder / names[i], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "logic-sample-images: cannot write " << (folder / names[i]).string() << "\n";
            return 1;
        }
    }
    std::cout << names.size() << " metadata images in " << folder.string() << "\n";
    return 0;
}
