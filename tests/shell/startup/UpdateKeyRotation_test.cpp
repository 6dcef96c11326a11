// Signing-key rotation: a manifest may carry a content key list signed by the root key (the
// player's contentPublicKey) naming the keys that may sign manifests from then on. The engine
// keeps the newest valid list in its data folder, never goes back to an older one, and verifies
// each manifest against the keys in force: a listed key is accepted, a dropped one refused.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "shell/startup/ContentKeyList.h"
#include "shell/startup/ManifestMembers.h"
#include "support/Command.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

// Every version serves the same payloads, so the starts differ only in version number, signing key
// and key list.
const std::vector<TestBundle> kSet = {{"a_p", "A"}, {"b_p", "B"}};

// A list signed by signer (the root key unless told otherwise).
struct SignedList {
    // The exact text the signature covers; even a change in white space breaks it.
    std::string text;
    std::string signature;
};

// Each Start makes a new update engine, as a restart of the app would, while the key folder, cache
// and preferences stay for the whole test. What one start learns about the keys therefore reaches
// the next only through the disk.
class UpdateKeyRotation : public UpdateFixture {
protected:
    // The packaged set is version 1, so the tests serve versions from 2 upwards.
    UpdateKeyRotation() { WritePackaged(1, kSet); }

    // The keys are those the list names, the signer is the one who vouches for it. Both are free
    // to choose, so a test can also make a list that must be refused.
    static SignedList List(int64_t sequence, const std::vector<const engine::ContentKeyPair*>& keys,
                           const engine::ContentKeyPair& signer = Keys()) {
        std::vector<std::string> pems;
        for (const auto* k : keys) pems.push_back(k->publicKeyPem);
        const std::string text = ContentKeyList::Text(sequence, pems);
        return {text, engine::ContentSignature::Sign(signer.privateKeyPem, text)};
    }

    // Serves version `version`, carrying the list when given, signed by signer; runs a start and
    // gives the first reported failure, or "" once the update completed.
    std::string Start(int32_t version, const engine::ContentKeyPair& signer,
                      const std::optional<SignedList>& list = std::nullopt) {
        // Puts the bundles on the server; the manifest and the signature it writes with the root
        // key are replaced below.
        WriteRemote(version, kSet);
        std::string text = ManifestOf(version, kSet).ToJson();
        if (list) {
            // The list's text travels as an escaped JSON string, not as a nested object, so its
            // exact characters come back out and its own signature can be checked. Both members go
            // in before the manifest is signed, since that signature covers them as well.
            text = WithRootMember(text, kKeyListMember, JsonString(list->text));
            text = WithRootMember(text, kKeyListSignatureMember, JsonString(list->signature));
        }
        WriteText(ServerAndroid() / "UpdateManifest.txt", text);
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(signer.privateKeyPem, text));
        auto update = MakeUpdate();
        update->SetKeyListFolder(KeyFolder());
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        // Stops at whichever comes first, the end of the update or a reported failure; after a
        // failure the routine would wait for an answer that no one gives.
        EXPECT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        // The routine must not outlive update and run, which are local to this function.
        engine::Routines::Stop(id);
        return run.exceptions.empty() ? std::string() : run.exceptions.front();
    }

    fs::path KeyFolder() const { return root / "data"; }
    std::optional<int64_t> KeptSequence() const {
        // Reads the folder through a new store and checks against the root key, so this shows what
        // the next start would find and not what an engine holds in memory.
        const auto kept = ContentKeyStore(KeyFolder()).Load(Keys().publicKeyPem);
        return kept ? std::optional(kept->sequence) : std::nullopt;
    }

    // New pairs for each test, different from the shared root pair.
    const engine::ContentKeyPair second = engine::ContentSignature::GenerateKeyPair();
    const engine::ContentKeyPair third = engine::ContentSignature::GenerateKeyPair();
};

// Follows one installation through two rotations. A refused start installs nothing, so the next
// attempt uses the same version number again: 3 is refused without a list and accepted with one,
// and 5 and 6 are likewise each served again after a refusal.
TEST_F(UpdateKeyRotation, AListedKeyIsAcceptedADroppedOneRefusedAndAnOlderListPassedOver) {
    const std::string builtInOnly = "UpdateManifest.txt does not verify against the content public key";
    EXPECT_EQ(Start(2, Keys()), "") << "no list: the built-in key signs";
    EXPECT_EQ(Start(3, second), builtInOnly) << "no list: no other key";

    // List 1 moves signing to the second key; it rides in the manifest that key signs.
    EXPECT_EQ(Start(3, second, List(1, {&second})), "");
    EXPECT_EQ(KeptSequence(), 1);
    // This manifest carries no list, so only the list kept on the disk by the start before can
    // vouch for the second key.
    EXPECT_EQ(Start(4, second), "") << "the kept list holds without being carried again";
    EXPECT_EQ(Start(5, Keys()), "UpdateManifest.txt does not verify against any key of the content key list 1")
        << "the list names the keys that sign from now on: the root key is not one";

    // List 2 rotates to the third key and drops the second: the second is revoked.
    EXPECT_EQ(Start(5, third, List(2, {&third})), "");
    EXPECT_EQ(KeptSequence(), 2);
    EXPECT_EQ(Start(6, second), "UpdateManifest.txt does not verify against any key of the content key list 2");
    log->Clear();
    // List 1 is correctly signed and names the key that signed this manifest, so it would pass if
    // sequences were not compared. The kept list 2 outranks it, and the dropped key stays refused.
    EXPECT_EQ(Start(6, second, List(1, {&second})),
              "UpdateManifest.txt does not verify against any key of the content key list 2")
        << "an older list never comes back";
    EXPECT_TRUE(
        log->Contains("the content key list 1 the manifest carries is older than the kept list 2: passed over"));
    EXPECT_EQ(KeptSequence(), 2);
    // This list has the kept sequence 2 but also names the second key. The start passes because
    // the third key is in the kept list; the refusal that follows shows that the second key was
    // not let back in.
    EXPECT_EQ(Start(6, third, List(2, {&second, &third})), "") << "the same sequence: the kept list stays";
    EXPECT_EQ(Start(7, second), "UpdateManifest.txt does not verify against any key of the content key list 2");
    // The temporary file must not be left beside the kept list.
    EXPECT_FALSE(fs::exists(KeyFolder() / "ContentKeys.txt.tmp"));
}

// In each case the manifest is signed by the second key, which only the carried list could admit,
// so a refused list takes its manifest down with it.
TEST_F(UpdateKeyRotation, AListThatIsNotTheRootKeysIsRefusedWithItsManifest) {
    const SignedList good = List(1, {&second});
    struct Case {
        const char* name;
        SignedList list;
        std::string refusal;
    };
    // The first list is signed by the very key it names, and a key cannot vouch for itself. The
    // second gains one trailing space, which leaves its JSON meaning alone but not its signature.
    // The last two are properly signed by the root key and fail on their content: a list needs at
    // least one key and a sequence above 0.
    const Case cases[] = {
        {"signed by another key", List(1, {&second}, second),
         "UpdateManifest.txt is refused: the content key list does not verify against the content public key"},
        {"changed after signing",
         {good.text + " ", good.signature},
         "UpdateManifest.txt is refused: the content key list does not verify against the content public key"},
        {"no keys", List(1, {}), "UpdateManifest.txt is refused: the content key list is not {"},
        {"sequence 0", List(0, {&second}), "UpdateManifest.txt is refused: the content key list is not {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Start(2, second, c.list).starts_with(c.refusal));
        // A refused list must not reach the disk; the cases share one folder, so a kept one would
        // also affect those after it.
        EXPECT_EQ(KeptSequence(), std::nullopt);
    }
}

// The kept file is checked again at each start and not believed merely because it was stored. When
// the check fails, the start goes on as if no list had been kept.
TEST_F(UpdateKeyRotation, AKeptListThatNoLongerVerifiesIsPassedOver) {
    ASSERT_EQ(Start(2, second, List(1, {&second})), "");
    const fs::path kept = KeyFolder() / "ContentKeys.txt";
    std::string text = ReadText(kept);
    // The 13 characters are the quoted name, the colon, the space and the digit. If the file were
    // laid out differently, find would give npos and replace would throw, so the test cannot pass
    // without making the change.
    text.replace(text.find("\"Sequence\": 1"), 13, "\"Sequence\": 9");
    WriteText(kept, text);
    log->Clear();
    EXPECT_EQ(Start(3, Keys()), "") << "back to the built-in key";
    // The damaged list is reported once, though the start itself succeeds.
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
}

// keel-content's exit code and output with the arguments.
CommandResult ContentTool(const std::vector<std::string>& args) {
    std::string command = ShellQuote(KEEL_CONTENT_BIN);
    for (const auto& a : args) command += " " + ShellQuote(a);
    return RunCommand(command);
}

// Takes the tool's files all the way to a running update: the root key signs a list naming only
// the next key, the next key signs the build, and the engine knows nothing but the root's public
// key.
TEST_F(UpdateKeyRotation, TheContentToolMakesTheListAndTheBuildCarriesIt) {
    const fs::path keys = root / "keys";
    for (const char* name : {"root", "next", "other"})
        ASSERT_EQ(ContentTool({"keygen", "--out", (keys / name).string()}).exitCode, 0);
    const std::string list = (root / "lists" / "ContentKeys.txt").string();
    const auto made = ContentTool({"keys", "--sequence", "1", "--root-key", (keys / "root.key").string(), "--pub",
                                   (keys / "next.pub").string(), "--out", list});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Writing sequence 1 over an existing list 1 must fail, since a player that kept the first
    // would not take a second one with the same number.
    const auto again = ContentTool({"keys", "--sequence", "1", "--root-key", (keys / "root.key").string(), "--pub",
                                    (keys / "next.pub").string(), "--out", list});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("give a higher --sequence"), std::string::npos) << again.output;
    // The sequence is high enough this time, so it is the private key given as --pub that is
    // refused. The list on the disk stays at sequence 1, which the end of the test relies on.
    EXPECT_EQ(ContentTool({"keys", "--sequence", "2", "--root-key", (keys / "root.key").string(), "--pub",
                           (keys / "root.key").string(), "--out", list})
                  .exitCode,
              1)
        << "a private key is no public key";

    WriteText(root / "assets" / "a_p" / "data.txt", "A");
    // The list does not name this key, so players would refuse the manifest; the build stops
    // before that can happen.
    const auto refused =
        ContentTool({"build", (root / "assets").string(), "--version", "2", "--out", server.Root().string(), "--key",
                     (keys / "other.key").string(), "--key-list", list});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("does not name the key the manifest is signed with"), std::string::npos)
        << refused.output;
    const auto built = ContentTool({"build", (root / "assets").string(), "--version", "2", "--out",
                                    server.Root().string(), "--key", (keys / "next.key").string(), "--key-list", list});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // Version and content are unchanged and only the expiry is new; signing the same version again
    // must be allowed, so that an expiry can be renewed.
    const auto rebuilt =
        ContentTool({"build", (root / "assets").string(), "--version", "2", "--out", server.Root().string(), "--key",
                     (keys / "next.key").string(), "--key-list", list, "--expires", "7d"});
    ASSERT_EQ(rebuilt.exitCode, 0) << "the same content signed again: " << rebuilt.output;

    auto update = MakeUpdate();
    // Replaces the fixture's key set by MakeUpdate, because the list here is signed by the tool's
    // own root key.
    update->SetContentPublicKey(ReadText(keys / "root.pub"));
    update->SetKeyListFolder(KeyFolder());
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty()) << (run.exceptions.empty() ? "" : run.exceptions[0]);
    // The engine stored the list it found in the manifest, and it verifies with the root's public
    // key.
    EXPECT_EQ(ContentKeyStore(KeyFolder()).Load(ReadText(keys / "root.pub"))->sequence, 1);
}

}  // namespace
}  // namespace keel::test
