#include "shell/startup/HotUpdate.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/hotload/MetadataLoader.h"
#include "engine/hotload/Module.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "engine/web/WebRequest.h"
#include "shell/core/Format.h"
#include "shell/core/Settings.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/Const.h"
#include "shell/startup/EditorStart.h"
#include "shell/startup/ReleaseTrial.h"

namespace keel {
namespace {

using engine::SceneManager;

// The scene handlers are static; these remember their subscriptions so each can remove itself,
// and so a second OnEnable in the same player does not subscribe twice.
struct SceneSubscriptions {
    const engine::Player* player = nullptr;
    SceneManager::SubscriptionId unloaded = 0;
    SceneManager::SubscriptionId loaded = 0;
};

SceneSubscriptions& Subscriptions() {
    static SceneSubscriptions subscriptions;
    return subscriptions;
}

// A text asset of the bundle by its file name ("logic.so") or its full asset name ("scripts_p/logic.so").
std::shared_ptr<engine::TextAsset> LoadText(const HUResources::Bundle& bundle, std::string_view name) {
    const std::string prefix = bundle->Name() + "/";
    std::string asset = engine::AsciiLower(name);
    if (!asset.starts_with(prefix)) asset.insert(0, prefix);
    return bundle->LoadAsset<engine::TextAsset>(asset);
}

[[maybe_unused]] const bool kRegistered = [] {
    engine::ComponentRegistry::Global().Register<HotUpdate>("HotUpdate");
    engine::ComponentRegistry::Global().Register<EditorStart>("EditorStart");
    return true;
}();

}  // namespace

void HotUpdate::ApplySettings(const Settings& settings) {
    ScriptName = settings.ScriptName;
    engine::WebTimeouts timeouts = engine::WebRequest::DefaultTimeouts();
    timeouts.connect = std::chrono::milliseconds(settings.connectTimeoutMs);
    timeouts.lowSpeedBytes = static_cast<uint32_t>(settings.lowSpeedBytesPerSecond);
    timeouts.lowSpeedWindow = std::chrono::seconds(settings.lowSpeedSeconds);
    engine::WebRequest::SetDefaultTimeouts(timeouts);
}

HotUpdate::HotUpdate() : continuePredicate_([this] { return tryContinue; }) {}

HotUpdate::~HotUpdate() = default;

void HotUpdate::OnEnable() {
    auto& subs = Subscriptions();
    engine::Player* player = engine::Player::CurrentOrNull();
    if (player == nullptr) return;
    if (subs.player != player) subs = SceneSubscriptions{player, 0, 0};
    auto& scenes = player->Scenes();
    if (subs.unloaded == 0) subs.unloaded = scenes.AddSceneUnloaded(&HotUpdate::OnSceneUnloaded);
    if (subs.loaded == 0) subs.loaded = scenes.AddSceneLoaded(&HotUpdate::OnSceneLoaded);
}

engine::SceneObject* HotUpdate::RequireObject(std::string_view path, std::string_view what) const {
    if (engine::Node* node = GetNode().Find(path)) return &node->GetSceneObject();
    engine::Log::Error(fmt::format("the update screen {} has no {}; {}", GetSceneObject().Name(), path, what));
    return nullptr;
}

template <class T>
T* HotUpdate::Require(std::string_view path, std::string_view what) const {
    engine::SceneObject* object = RequireObject(path, what);
    if (object == nullptr) return nullptr;
    T* component = object->GetComponent<T>();
    if (component == nullptr)
        engine::Log::Error(fmt::format("the update screen's {} lacks its component; {}", path, what));
    return component;
}

void HotUpdate::SetUpScreen() {
    progressImage = Require<engine::Image>("pgsDownloader/val", "no progress bar is shown");
    if (progressImage) progressImage->SetFillAmount(0);
    progressText_ = Require<engine::TextLabel>("pgsDownloader/txtProgress", "no item counter is shown");

    dialog_ = RequireObject("Dialog", "failed steps repeat without asking");
    if (!dialog_) return;
    ok_ = Require<engine::Button>("Dialog/btnOk", "the dialog cannot retry");
    if (ok_) {
        ok_->OnClick().RemoveAllListeners();
        ok_->OnClick().AddListener([this] {
            tryContinue = true;
            if (dialog_) dialog_->SetActive(false);
        });
    }
    cancel_ = Require<engine::Button>("Dialog/btnCancel", "the dialog cannot quit");
    if (cancel_) cancel_->OnClick().AddListener([] { engine::Application::Quit(); });
}

void HotUpdate::Start() {
    SetUpScreen();
    assetBundleUpdate =
        std::make_unique<AssetBundleUpdate>(Const::updateUrl, engine::Application::StreamingAssetsPath());
    StartRoutine(RunUpdate());
    StartRoutine(Speed());
}

// The item counter ("pgsDownloader/txtProgress") was looked up with the rest of the screen.
engine::Routine HotUpdate::RunUpdate() {
    co_await assetBundleUpdate->Start([this](const LoadingItem& item) { OnProgress(item); }, [this] { OnComplete(); },
                                      [this](const std::string& err) { OnException(err); });
}

void HotUpdate::OnProgress(const LoadingItem& item) {
    const double fill = static_cast<double>(item.Index + 1) / static_cast<double>(item.Length);
    if (progressImage) progressImage->SetFillAmount(static_cast<float>(fill));
    // A fall-back to the known-good set keeps its reason on the text line for the whole load.
    if (progressText_)
        progressText_->SetText(
            ReleaseTrial::fallbackNotice.empty()
                ? fmt::format("{0}/{1}", item.Index + 1, item.Length)
                : fmt::format("{0} ({1}/{2})", ReleaseTrial::fallbackNotice, item.Index + 1, item.Length));
}

void HotUpdate::OnComplete() { SceneManager::Current().LoadScene(1, engine::LoadSceneMode::Single); }

void HotUpdate::OnException(const std::string& err) {
    engine::Log::Info(Const::updateUrl + "-reason:" + err);
    const auto* reported = assetBundleUpdate ? &assetBundleUpdate->LastFailure() : nullptr;
    if (reported != nullptr && *reported) {
        lastFailure_ = **reported;
        lastFailure_->status = engine::Status::Fail(lastFailure_->status.Cause(), err);
    } else {
        lastFailure_ =
            UpdateFailure{UpdateStep::Unknown, "", engine::Status::Fail(engine::FailureCause::Transfer, err)};
    }
    // Without a dialog nobody can answer, so the step repeats as if confirmed.
    tryContinue = !dialog_;
    if (dialog_) dialog_->SetActive(true);
    if (assetBundleUpdate) assetBundleUpdate->TryContinue = continuePredicate_;
}

float HotUpdate::ProgressFill() const { return progressImage ? progressImage->FillAmount() : 0.0F; }

std::string HotUpdate::ProgressText() const { return progressText_ ? progressText_->Text() : std::string(); }

std::string HotUpdate::SpeedText() const {
    if (!speedText || !speedText->GetSceneObject().ActiveInHierarchy()) return {};
    return speedText->Text();
}

bool HotUpdate::DialogShown() const { return dialog_ && dialog_->ActiveSelf(); }

void HotUpdate::Confirm() {
    if (ok_) ok_->Click();
}

void HotUpdate::Cancel() {
    if (cancel_) cancel_->Click();
}

engine::Routine HotUpdate::Speed() {
    speedText = Require<engine::TextLabel>("pgsDownloader/txtSpeed", "no speed is shown");
    for (;;) {
        if (speedText && AssetBundleUpdate::downloadSpeed != 0) {
            engine::SceneObject& label = speedText->GetSceneObject();
            if (!label.ActiveSelf()) label.SetActive(true);
            speedText->SetText(Convert(AssetBundleUpdate::downloadSpeed));
        }
        co_await engine::NextFrame{};
    }
}

std::string HotUpdate::Convert(int64_t value) const {
    int64_t shown = value;
    // Upper-case units, as the sizes beside them print theirs ("1.5K/2.5M").
    const char* unit = "B/s";
    if (value >= 1048576) {
        shown = value >> 20;
        unit = "M/s";
    } else if (value >= 1024) {
        shown = value >> 10;
        unit = "K/s";
    }
    if (AssetBundleUpdate::curDataSize == 0) return fmt::format("解压中... (不消耗流量)速率:{0}{1}", shown, unit);
    return fmt::format("下载速度 ({0}/{1}) {2} {3}", UtilsExtend::NumShow(AssetBundleUpdate::downloadSize),
                       UtilsExtend::NumShow(AssetBundleUpdate::curDataSize), shown, unit);
}

void HotUpdate::OnSceneUnloaded(const engine::Scene& scene) {
    if (scene.name != "Update") return;
    // The installed set is on trial from here: whatever fails the hand-over fails the release.
    if (ReleaseTrial::Active())
        ReleaseTrial::Begin(engine::PreferenceStore::Default().Get(AssetBundleUpdate::kVersionKey, ""));
    const auto bundles = HUResources::Backup();
    const std::string scripts = engine::AsciiLower(ScriptPackage);
    const auto it = std::find_if(bundles.begin(), bundles.end(), [&](const auto& b) { return b->Name() == scripts; });
    const HUResources::Bundle bundle = it == bundles.end() ? nullptr : *it;
    if (bundle == nullptr) {
        engine::Log::Error(fmt::format("{} is not registered; the logic module is not loaded", scripts));
    } else if (const auto module = LoadText(bundle, ScriptName); module == nullptr) {
        engine::Log::Error(fmt::format("{} holds no {}; the logic module is not loaded", scripts, ScriptName));
    } else if (const auto refused = FirstImageMismatch(bundle)) {
        // Loading a module built against other libraries would run code that reads their objects
        // at the wrong offsets: it is refused before a line of it runs.
        LoadMetadataForAOTAssemblies(bundle);
        engine::Log::Error(fmt::format("{} is not loaded: {}", ScriptName, *refused));
    } else {
        // What was logged must reach its sinks before the module's own code can end the process.
        if (beforeModuleLoad) beforeModuleLoad();
        try {
            mainAssembly = &engine::LoadModule(module->Bytes(), ScriptName);
            engine::Log::Info("load Assembly");
        } catch (const engine::ModuleLoadError& e) {
            engine::Log::Error(e.what());
        }
        LoadMetadataForAOTAssemblies(bundle);
    }
    auto& subs = Subscriptions();
    SceneManager::Current().RemoveSceneUnloaded(subs.unloaded);
    subs.unloaded = 0;
}

std::optional<std::string> HotUpdate::FirstImageMismatch(const HUResources::Bundle& bundle) {
    constexpr auto mode = engine::HomologousImageMode::SuperSet;
    for (const std::string& name : AOTDefine::AOTMetaAssemblyNames()) {
        const auto image = LoadText(bundle, name);
        if (image == nullptr) return fmt::format("its metadata image {} is missing", name);
        const auto check = engine::CheckMetadataImage(image->Bytes(), mode);
        if (check.code != engine::LoadImageErrorCode::OK)
            return fmt::format("metadata image {}: {} ({})", name, engine::LoadImageErrorCodeName(check.code),
                               check.detail);
    }
    return std::nullopt;
}

void HotUpdate::LoadMetadataForAOTAssemblies(const HUResources::Bundle& bundle) {
    constexpr auto mode = engine::HomologousImageMode::SuperSet;
    for (const std::string& name : AOTDefine::AOTMetaAssemblyNames()) {
        const auto image = LoadText(bundle, name);
        const auto bytes = image == nullptr ? std::span<const uint8_t>{} : image->Bytes();
        const auto err = engine::LoadMetadataForAOTAssembly(bytes, mode);
        engine::Log::Info(fmt::format("LoadMetadataForAOTAssembly:{0}. mode:{1} ret:{2}", name,
                                      engine::HomologousImageModeName(mode), engine::LoadImageErrorCodeName(err)));
    }
}

void HotUpdate::OnSceneLoaded(const engine::Scene& scene, engine::LoadSceneMode /*mode*/) {
    if (engine::AsciiLower(scene.name) != "main") return;
    const auto root = HUResources::Load<engine::Template>(fmt::format("{}/{}", PrefabPackage, RootPrefabName));
    if (root == nullptr) {
        engine::Log::Error(
            fmt::format("{}/{} cannot be loaded; no {} is created", PrefabPackage, RootPrefabName, RootPrefabName));
    } else {
        engine::Instantiate(*root)->SetName(std::string(RootPrefabName));
    }
    auto& subs = Subscriptions();
    SceneManager::Current().RemoveSceneLoaded(subs.loaded);
    subs.loaded = 0;
}

}  // namespace keel

static_assert(keel::HotUpdate::PrefabPackage == "prefab_p" && keel::HotUpdate::ScriptPackage == "scripts_p");
