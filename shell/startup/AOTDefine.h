#pragma once
// The ahead-of-time libraries whose supplementary metadata the start-up driver feeds to the
// hot-loading runtime, in the order it feeds them. Each entry is the file name of a metadata
// image and also the name of the text asset in the scripts bundle that holds it (the content
// build writes them under these names, lower case, into "scripts_p").
#include <string>
#include <vector>

namespace keel {

class AOTDefine {
public:
    static const std::vector<std::string>& AOTMetaAssemblyNames() { return names_; }

    // The player library whose ABI record each image carries: the engine for the runtime and
    // tween libraries, the shell for the game's own scripts and the ad bridge.
    static const std::string& LibraryOf(size_t index) { return libraries_.at(index); }

private:
    static inline const std::vector<std::string> names_ = {
        "KeelCore.so",          // the language runtime's core library
        "KeelSystem.so",        // its system library
        "KeelCoreExt.so",       // its core extensions
        "MyScripts.so",         // the game's own scripts
        "KeelTweenModules.so",  // the tween package's modules
        "KeelTweenScripts.so",  // the tween package's additional scripts
        "AD.so",                // the ad bridge
    };
    static inline const std::vector<std::string> libraries_ = {
        "keel_engine", "keel_engine", "keel_engine", "keel_shell", "keel_engine", "keel_engine", "keel_shell",
    };
};

}  // namespace keel
