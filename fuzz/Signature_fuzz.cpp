// The signature file beside the update manifest, and the manifest itself, from a hostile
// server: checked against a fixed public key, neither may crash the check, and nothing but the
// one signed manifest may verify.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "shell/startup/ManifestVerifier.h"

namespace {

// A public key whose private half nobody holds: no fuzzed input can be signed by it.
constexpr std::string_view kPublicKey = "MCowBQYDK2VwAyEAAngi20u26fEx3tFLEuMnvj/6LHgKdOEPc2h+cPTJXN0=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const keel::ManifestVerifier verifier{kPublicKey};
    if (!verifier.HasKey()) std::abort();
    FuzzedDataProvider in(data, size);
    const std::string signature = in.ConsumeRandomLengthString(256);
    const std::string manifest = in.ConsumeRemainingBytesAsString();
    if (verifier.Check(manifest, signature)) std::abort();  // verified without the private key
    (void)keel::ManifestVerifier::PublicKeyPem(manifest);
    return 0;
}
