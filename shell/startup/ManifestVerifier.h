#pragma once
// Checks the content server's update manifest against the content public key before the update
// engine uses it: UpdateManifest.txt.sig beside the manifest holds the base64 Ed25519 signature of
// the manifest's exact bytes.
//
// The key may be given as PEM text, as base64 of its SubjectPublicKeyInfo (the PEM body on one
// line) or as base64 of the 32 raw key bytes.
#include <string>
#include <string_view>

#include "engine/web/Status.h"

namespace keel {

class ManifestVerifier {
public:
    explicit ManifestVerifier(std::string_view publicKey);

    // Whether a usable Ed25519 public key was given.
    bool HasKey() const { return !publicKeyPem_.empty(); }
    // Success when the signature verifies; otherwise why the manifest is refused (BadContent).
    engine::Status Check(std::string_view manifest, std::string_view signature) const;

    // The key in PEM form, or the empty text when the text is none of the accepted forms.
    static std::string PublicKeyPem(std::string_view publicKey);

private:
    std::string publicKeyPem_;
};

}  // namespace keel
