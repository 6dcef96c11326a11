// keel-module-images <folder>: writes a logic module's metadata images into <folder> (its
// scripts_p). The images do not depend on the module: each is the ABI record of one player
// library, under its AOTDefine name, as the keel_engine and keel_shell this program runs with
// define them, so a module built against an installed Keel takes its images from the same tree.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "apps/common/CommandLine.h"
#include "engine/hotload/MetadataImage.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/Const.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes a logic module's metadata images (one per player library) into a folder"};
    std::filesystem::path folder;
    bool quiet = false;
    app.add_option("folder", folder, "folder to write the images into, the module's scripts_p (created if missing)")
        ->required();
    app.add_flag("--quiet", quiet, "print nothing when done");
    keel::apps::SetExitCodes(app, {{0, "done"}, {1, "an image could not be written"}, {2, "bad command line"}});
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    // Keeps keel_shell loaded (and its ABI record registered) even with --as-needed linking.
    (void)keel::Const::GetCurPlatForm();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto& names = keel::AOTDefine::AOTMetaAssemblyNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const auto bytes = keel::engine::WriteMetadataImage(keel::AOTDefine::LibraryOf(i));
        std::ofstream out(folder / names[i], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "keel-module-images: cannot write " << (folder / names[i]).string() << "\n";
            return 1;
        }
    }
    if (!quiet) std::cout << names.size() << " metadata images in " << folder.string() << "\n";
    return 0;
}
