#pragma once
// The driver of the launch scene "Update". On its first frame it wires the progress bar, the
// speed label and the retry dialog, creates the update engine for the content server and the
// packaged-content folder and runs it. When the update is done it loads build index 1; as
// "Update" unloads it loads the logic module and its metadata images from the scripts bundle,
// and as the main scene loads it creates the root object "Canvas" from its template.
//
// The descendants it needs, by path from its own object: "pgsDownloader/val" (Image),
// "pgsDownloader/txtProgress" and "pgsDownloader/txtSpeed" (TextLabel), "Dialog" with the
// Buttons "btnOk" and "btnCancel". A missing one is logged by name and its part of the screen is
// left out; without the dialog a failed step repeats without asking,
// after the engine's back-off.
//
// Front-ends (the player's terminal) read the screen and the last failure through the queries
// below and answer the dialog with Confirm/Cancel. Main thread only.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneManager.h"
#include "shell/resources/HUResources.h"
#include "shell/resources/LoadingItem.h"
#include "shell/startup/AssetBundleUpdate.h"

namespace keel {

class Settings;

namespace detail {

inline constexpr std::string_view kPrefab = "prefab";
inline constexpr std::string_view kScripts = "scripts";

// Two constant texts one after the other, as a constant text of static storage.
template <const std::string_view& Head, const std::string_view& Tail>
struct JoinedText {
    static constexpr std::array<char, Head.size() + Tail.size()> chars = [] {
        std::array<char, Head.size() + Tail.size()> joined{};
        std::copy(Head.begin(), Head.end(), joined.begin());
        std::copy(Tail.begin(), Tail.end(), joined.begin() + static_cast<std::ptrdiff_t>(Head.size()));
        return joined;
    }();
    static constexpr std::string_view value{chars.data(), chars.size()};
};

}  // namespace detail

namespace engine {
class Button;
class Image;
class Module;
class TextLabel;
}  // namespace engine

class HotUpdate : public engine::Component {
public:
    // The suffix of every bundle name (the registry's), and the two bundles the driver reads.
    static constexpr std::string_view PackageSuffix = HUResources::PackageSuffix;
    static constexpr std::string_view PrefabPackage =
        detail::JoinedText<detail::kPrefab, HUResources::PackageSuffix>::value;
    // The text asset of the scripts bundle whose bytes are the logic module: a setting, written by
    // ApplySettings at start-up on the main thread, before the first frame.
    static inline std::string ScriptName;
    static constexpr std::string_view ScriptPackage =
        detail::JoinedText<detail::kScripts, HUResources::PackageSuffix>::value;
    // The root template's name and the name of the object made from it.
    static constexpr std::string_view RootPrefabName = "Canvas";
    // The logic module once loaded, kept for the rest of the process: written once by
    // OnSceneUnloaded on the main thread, read by front-ends and the logic module.
    static inline const engine::Module* mainAssembly = nullptr;

    // Takes ScriptName and the transfer time-outs (for every web request) from the settings.
    static void ApplySettings(const Settings& settings);

    HotUpdate();
    ~HotUpdate() override;

    void OnEnable() override;
    void Start() override;

    engine::Routine RunUpdate();
    // "{number}{unit}" with the transfer statistics, in one of two forms (see the .cpp).
    std::string Convert(int64_t value) const;

    // The three answers the update engine gets from the driver.
    void OnProgress(const LoadingItem& item);
    void OnComplete();
    void OnException(const std::string& err);

    // First-frame steps 1 and 2: the progress bar at 0 and the dialog's buttons wired.
    void SetUpScreen();

    static void LoadMetadataForAOTAssemblies(const HUResources::Bundle& bundle);
    // Why the scripts bundle's module cannot run on this player: the first metadata image that is
    // missing or does not match the running libraries (the library and its first differing
    // header), or none when every image matches. A refused module is never loaded.
    static std::optional<std::string> FirstImageMismatch(const HUResources::Bundle& bundle);
    // Called just before the module is loaded (the player flushes its log and records the
    // release's trial there); main thread, set before the first frame.
    static inline std::function<void()> beforeModuleLoad;
    static void OnSceneUnloaded(const engine::Scene& scene);
    static void OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode mode);

    // The last failure the engine reported (step, subject, cause, and the text onException got).
    const std::optional<UpdateFailure>& LastFailure() const { return lastFailure_; }
    float ProgressFill() const;
    std::string ProgressText() const;
    // The speed label's text while its object is shown, otherwise empty.
    std::string SpeedText() const;
    bool DialogShown() const;
    // Press "btnOk" / "btnCancel" as a user would.
    void Confirm();
    void Cancel();

    bool TryContinueFlag() const { return tryContinue; }
    AssetBundleUpdate* Engine() const { return assetBundleUpdate.get(); }
    // The predicate handed to the engine on every failure (always the same object).
    const std::function<bool()>& ContinuePredicate() const { return continuePredicate_; }

private:
    engine::Routine Speed();
    // The descendant at path, or null with an error naming it (what tells what is left out).
    engine::SceneObject* RequireObject(std::string_view path, std::string_view what) const;
    template <class T>
    T* Require(std::string_view path, std::string_view what) const;

    engine::Ref<engine::TextLabel> speedText;
    bool tryContinue = true;
    std::unique_ptr<AssetBundleUpdate> assetBundleUpdate;
    engine::Ref<engine::Image> progressImage;

    engine::Ref<engine::TextLabel> progressText_;
    engine::Ref<engine::SceneObject> dialog_;
    engine::Ref<engine::Button> ok_;
    engine::Ref<engine::Button> cancel_;
    std::function<bool()> continuePredicate_;
    std::optional<UpdateFailure> lastFailure_;
};

}  // namespace keel
