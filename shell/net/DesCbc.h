#pragma once
// Single DES in CBC mode with PKCS#7 padding over OpenSSL's libcrypto (the legacy provider, which
// holds single DES, is loaded once per process). Shared by the payload cipher and the text cipher.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace keel::DesCbc {

// Enciphers (adding 1 to 8 bytes of padding) or deciphers (removing it) in one pass.
// Throws std::runtime_error with a readable text on a key or IV that is not 8 bytes, a ciphertext
// that is not a whole number of 8-byte blocks, or bad padding.
std::vector<uint8_t> Transform(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv);

// Deciphers many messages under one key and IV, keeping the key schedule: each message starts a
// fresh chain from the IV, exactly as Transform does. One thread at a time.
class Decipher {
public:
    Decipher(std::span<const uint8_t> key, std::span<const uint8_t> iv);
    ~Decipher();
    Decipher(Decipher&&) noexcept;
    Decipher& operator=(Decipher&&) noexcept;

    // Writes the plain bytes of input to out, which must hold input.size() + 8 bytes, and returns
    // their count. Throws std::runtime_error with Transform's texts.
    size_t Run(std::span<const uint8_t> input, uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace keel::DesCbc
