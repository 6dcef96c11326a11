#pragma once
// The application as the shell sees it: the platform it runs on, its folders, focus and quit.
// Folders are settings the program fills at start-up (keel-player from its configuration).
#include <string>

namespace keel::engine {

enum class RuntimePlatform { PC, Android, IPhonePlayer };

class Application {
public:
    // The desktop build reports PC.
    static RuntimePlatform Platform();

    // The application's own read-only data folder.
    static std::string DataPath();
    static void SetDataPath(std::string path);
    // Where the application may write for the long term (preferences, bundle cache).
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // The packaged-content folder (UpdateManifest.txt at its root, AssetBundles/ beside it).
    static std::string StreamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);

    // Ends the running Player's loop after the current frame (OnApplicationQuit is delivered).
    static void Quit();
    static bool IsFocused();
};

}  // namespace keel::engine
