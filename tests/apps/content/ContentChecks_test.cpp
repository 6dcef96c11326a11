// keel-content's component list, its warnings about content that shows nothing, and its refusal
// of changed content under a version it built before; the real program on temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// Runs the real keel-content program as a child process and judges it by its exit code, the text
// it prints and the files it leaves on disk. The fixture writes a small asset tree that builds
// without warnings; its tests then spoil or extend that tree and build again, so a new warning or
// refusal comes from the change just made. A build's outcome also depends on what an earlier build
// left in the same output folder, so the order of builds and the choice of folder are part of each
// scenario.
test::CommandResult RunTool(const std::vector<std::string>& args) { return test::RunProgram(KEEL_CONTENT_BIN, args); }

// Counts matches that may overlap, because the search goes on one character after the last hit:
// "aa" occurs twice in "aaa". An empty part matches at each position and at the end, so it gives
// text.size() + 1.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The reference page is the program's own output; scripts/gen-docs writes it again.
TEST(ContentComponents, TheComponentReferenceIsCurrent) {
    const auto listed = RunTool({"components", "--markdown"});
    // Stops here on failure, since the output would then be an error message and comparing it with
    // the page would only mislead.
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    // The comparison is made inside EXPECT_TRUE, so a mismatch prints the message below and not
    // two whole pages of text.
    EXPECT_TRUE(listed.output == test::ReadText(fs::path(KEEL_TEST_SOURCE_DIR) / "docs/components.md"))
        << "docs/components.md differs from `keel-content components --markdown`; run scripts/gen-docs";
}

TEST(ContentComponents, ListsEngineShellAndModuleTypesWithFieldsDefaultsAndUnits) {
    const auto listed = RunTool({"components"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    // Each entry is searched as a substring from the start of the output, so neither the order nor
    // the type a field stands under is checked. The two leading spaces are part of the match and
    // tell a field line from a type line. An entry may stop early, as the sprite one does inside
    // its bracket, which leaves the rest of that line free to change.
    for (const char* line : {
             "UIRect (engine)",
             "  anchoredPosition: list of 2 numbers = [0, 0]  (canvas pixels from the anchors to the pivot, y up)",
             "  sizeDelta: list of 2 numbers = [100, 100]",
             "  sprite: text = \"\"  (a sprite of the build",
             "  alignment: integer = 0  (0-2 upper left/centre/right, 3-5 middle, 6-8 lower)",
             "  raycastTarget: true/false = true",
             "GraphicRaycaster (engine)",
             "BtnPress (shell)",
             "  gapMills: integer = 0  (milliseconds between repeats while held)",
         })
        EXPECT_NE(listed.output.find(line), std::string::npos) << line << "\n" << listed.output;
    // Neither --module nor --assets was given, so no type may be marked as coming from a module.
    EXPECT_EQ(listed.output.find("(module)"), std::string::npos);
    // The float 0.3f widened to double is 0.3000000119..., so a default printed at double
    // precision would contain this text.
    EXPECT_EQ(listed.output.find("0.30000001"), std::string::npos) << "floats are shown at float precision";

    const auto withModule = RunTool({"components", "--module", KEEL_LOGIC_MODULE});
    ASSERT_EQ(withModule.exitCode, 0) << withModule.output;
    EXPECT_NE(withModule.output.find("LogicSample (module)"), std::string::npos) << withModule.output;

    // components.json gives names alone. The tool can list MyGame from it, but has no fields to
    // show until the module itself is loaded.
    const test::TempDir dir;
    test::WriteText(dir / "components.json", R"(["MyGame"])");
    const auto withList = RunTool({"components", "--assets", dir.Path().string()});
    EXPECT_NE(withList.output.find("MyGame (module)\n  fields not known (the module is not loaded; give --module)"),
              std::string::npos)
        << withList.output;

    // The file exists but is plain text, so the failure comes from loading it and not from a
    // missing path.
    test::WriteText(dir / "not-a-module.so", "text");
    const auto bad = RunTool({"components", "--module", (dir / "not-a-module.so").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("not-a-module.so: the module does not load"), std::string::npos) << bad.output;
}

// Gives each test its own temporary asset tree with two bundles, ui_p and prefab_p. The unchanged
// tree must build without a warning, because tests count warnings or expect none.
class ContentChecks : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteText(assets / "ui_p" / "hello.txt", "hello");
        test::WriteText(assets / "prefab_p" / "canvas.template.json", kGood);
    }
    // Returns the result unchecked, so the same helper serves builds that must pass and builds
    // that must be refused. The extra arguments go after the fixed ones.
    test::CommandResult Build(const fs::path& out, int version, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"build", assets.string(), "--version", std::to_string(version),
                                      "--out", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }

    // A root template that draws: a Canvas with a ray caster, a label and an image.
    static constexpr const char* kGood = R"({"name": "Canvas",
      "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
      "children": [
        {"name": "label", "components": [{"type": "UIRect"}, {"type": "TextLabel", "fields": {"text": "hi"}}]},
        {"name": "button", "components": [{"type": "UIRect"}, {"type": "Image"}, {"type": "Button"}]}]})";

    // Must stay declared before assets, whose initialiser uses it; members are initialised in the
    // order of declaration.
    test::TempDir dir;
    fs::path assets = dir / "assets";
};

TEST_F(ContentChecks, TemplatesThatShowNothingAreWarnedAbout) {
    const struct {
        const char* what;
        const char* file;
        // The whole template file for the case, written in place of the good canvas or as a second
        // template beside it, depending on the file field.
        std::string text;
        const char* warning;
    } cases[] = {
        {"no UIRect", "canvas",
         R"({"name": "Canvas", "components": [{"type": "Canvas"}],
             "children": [{"name": "t", "components": [{"type": "TextLabel", "fields": {"text": "x"}}]}]})",
         "Canvas/t: TextLabel draws nothing: the object has no UIRect"},
        {"no Canvas", "canvas",
         R"({"name": "Canvas", "children": [{"name": "i", "components": [{"type": "UIRect"}, {"type": "Image"}]}]})",
         "Canvas/i: Image draws nothing: no Canvas on the object or above it"},
        {"no ray caster", "canvas",
         R"({"name": "Canvas", "components": [{"type": "Canvas"}],
             "children": [{"name": "b", "components": [{"type": "UIRect"}, {"type": "Image"}, {"type": "Button"}]}]})",
         "Canvas/b: Button cannot be clicked: its Canvas has no GraphicRaycaster"},
        {"sprite of no bundle", "row",
         R"({"name": "row", "components": [{"type": "UIRect"}, {"type": "Image", "fields": {"sprite": "star"}}]})",
         "row: Image shows no sprite: star is no sprite of this build"},
        {"invisible image", "row",
         R"({"name": "row", "components": [{"type": "UIRect"},
             {"type": "Image", "fields": {"color": [1, 1, 1, 0], "raycastTarget": false}}]})",
         "row: Image draws nothing: no sprite, a transparent colour and no clicks"},
        {"font of no build", "row",
         R"({"name": "row", "components": [{"type": "UIRect"},
             {"type": "TextLabel", "fields": {"text": "x", "font": "ui_p/hello.txt"}}]})",
         "row: TextLabel falls back to the built-in font: ui_p/hello.txt is no font of this build"},
    };
    for (const auto& c : cases) {
        // A "canvas" case overwrites the fixture's template, while a "row" case adds a file next
        // to the good canvas.
        const fs::path file = assets / "prefab_p" / (std::string(c.file) + ".template.json");
        test::WriteText(file, c.text);
        // Each case builds into a folder of its own. All use version 1 with different content,
        // which a shared folder would refuse.
        const auto built = Build(dir / c.what, 1);
        // These findings are warnings: the build still succeeds.
        EXPECT_EQ(built.exitCode, 0) << c.what << "\n" << built.output;
        // The expected line is put together as the template's path, the object's path inside the
        // tree, then the reason, so a warning on the wrong object fails.
        EXPECT_NE(built.output.find(std::string("warning: ") + file.string() + ": " + c.warning), std::string::npos)
            << c.what << "\n"
            << built.output;
        // Exactly one warning, so a fault must not set off a second one, and the good canvas built
        // beside a row must add none.
        EXPECT_EQ(Count(built.output, "warning:"), 1U) << c.what << "\n" << built.output;
        // Puts the tree back to its clean state for the next case. The canvas has to be restored,
        // while an added row is simply deleted.
        if (std::string_view(c.file) == "canvas")
            test::WriteText(file, kGood);
        else
            fs::remove(file);
    }
    // A template below another (a row the module places under its canvas) needs no Canvas itself.
    test::WriteText(assets / "prefab_p" / "row.template.json",
                    R"({"name": "row", "components": [{"type": "UIRect"},
                        {"type": "TextLabel", "fields": {"font": "Arial.ttf"}}]})");
    // Arial.ttf is not a file of this tree and still gives no warning, unlike ui_p/hello.txt in
    // the last case above.
    const auto clean = Build(dir / "clean", 1);
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output.find("warning:"), std::string::npos) << clean.output;
}

TEST_F(ContentChecks, AModuleWithoutItsMetadataImagesIsWarnedAbout) {
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the E of ELF is one.
    test::WriteText(assets / "scripts_p" / "logic.so",
                    "\x7f"
                    "ELF a module");
    const auto without = Build(dir / "without", 1);
    EXPECT_EQ(without.exitCode, 0) << without.output;
    // The search text holds the full list, so the names and their order are both checked.
    EXPECT_NE(without.output.find("scripts_p/logic.so: a logic module without its metadata images (missing: "
                                  "KeelCore.so, KeelSystem.so, KeelCoreExt.so, MyScripts.so, KeelTweenModules.so, "
                                  "KeelTweenScripts.so, AD.so)"),
              std::string::npos)
        << without.output;
    // Writes all the images but AD.so, so the next warning has to shrink to that one name.
    for (const char* image : {"KeelCore.so", "KeelSystem.so", "KeelCoreExt.so", "MyScripts.so", "KeelTweenModules.so",
                              "KeelTweenScripts.so"})
        test::WriteText(assets / "scripts_p" / image, "{}");
    const auto oneMissing = Build(dir / "one-missing", 1);
    EXPECT_NE(oneMissing.output.find("(missing: AD.so)"), std::string::npos) << oneMissing.output;
    test::WriteText(assets / "scripts_p" / "ad.so", "{}");  // names are matched as the player does, in any case
    const auto all = Build(dir / "all", 1);
    EXPECT_EQ(all.output.find("warning:"), std::string::npos) << all.output;
}

// Players that have a version never fetch it again: changed content needs a new version.
TEST_F(ContentChecks, ChangedContentUnderAVersionBuiltBeforeIsRefused) {
    const fs::path out = dir / "out";
    ASSERT_EQ(Build(out, 3).exitCode, 0);
    // Kept to prove later that a refused build left the output as it was.
    const std::string manifest = test::ReadText(out / "Android/UpdateManifest.txt");
    const auto same = Build(out, 3);
    EXPECT_EQ(same.exitCode, 0) << "the same content again is the same build\n" << same.output;

    test::WriteText(assets / "ui_p" / "hello.txt", "changed");
    const auto refused = Build(out, 3);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("version 3 was built before from other content"), std::string::npos)
        << refused.output;
    // The closing bracket is part of the search: ui_p must be the last name listed.
    EXPECT_NE(refused.output.find("changed: ui_p)"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("build it with a higher --version"), std::string::npos) << refused.output;
    EXPECT_EQ(test::ReadText(out / "Android/UpdateManifest.txt"), manifest) << "nothing in --out changed";
    // Looks in the parent of the output folder, where a scratch folder named after "out" would
    // stand.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".out.check-"), std::string::npos) << "scratch left";

    // --previous names the record when the build goes into a fresh folder.
    const auto fresh = Build(dir / "fresh", 3, {"--previous", out.string()});
    // The fresh folder holds no earlier build, so the refusal can come only from the version 3
    // recorded in out.
    EXPECT_EQ(fresh.exitCode, 1) << fresh.output;
    EXPECT_FALSE(fs::exists(dir / "fresh" / "Android" / "UpdateManifest.txt"));
    // The same content and the same record pass as soon as the number is higher.
    EXPECT_EQ(Build(dir / "fresh", 4, {"--previous", out.string()}).exitCode, 0);

    // The refusal did not use up anything: out still holds version 3, and version 4 replaces it.
    const auto next = Build(out, 4);
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_NE(test::ReadText(out / "Android/UpdateManifest.txt"), manifest);
}

TEST(ContentMessages, AVersionThatIsNoWholeNumberIsSaidInWords) {
    const test::TempDir dir;
    // A sign, a fraction and a number too large for 32 bits (the limit is 2147483647) must fail
    // like plain letters. "1.5" also catches a parser that stops after the first digits and takes
    // 1.
    for (const char* version : {"abc", "-5", "1.5", "99999999999"}) {
        const auto built = RunTool({"build", dir.Path().string(), "--version", version, "--out", (dir / "o").string()});
        // A bad option value exits with 2, while refused content exits with 1.
        EXPECT_EQ(built.exitCode, 2) << version;
        EXPECT_NE(built.output.find("--version: must be a whole number \u2265 0"), std::string::npos) << version << "\n"
                                                                                                      << built.output;
        // Keeps the answer short: a long help page printed along with the message would break the
        // limit.
        EXPECT_LT(built.output.size(), 400U) << built.output;
    }
}

}  // namespace
}  // namespace keel
