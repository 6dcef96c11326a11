#pragma once
// Single DES in CBC mode with PKCS#7 padding over OpenSSL's libcrypto (the legacy provider, which
// holds single DES, is loaded once per process). The one DES primitive of the shell: the payload
// cipher and the text cipher of the network clients and the byte helpers' EncryptFromBytes /
// DecryptFromBytes all go through it, so it sits in core, below all of them.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keel::DesCbc {

// Enciphers (adding 1 to 8 bytes of padding) or deciphers (removing it) in one pass.
// Throws std::runtime_error with a readable text on a key or IV that is not 8 bytes, a ciphertext
// that is not a whole number of 8-byte blocks, or bad padding.
std::vector<uint8_t> Transform(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv);

// Transform for callers that report failures instead of throwing them: any failure is logged at
// error level with its text (never the key) and gives nullopt.
std::optional<std::vector<uint8_t>> TryTransform(bool encrypt, std::span<const uint8_t> input,
                                                 std::span<const uint8_t> key, std::span<const uint8_t> iv);

// Deciphers many messages under one key and IV, keeping the key schedule: each message starts a
// fresh chain from the IV, exactly as Transform does. One thread at a time.
class Decipher {
public:
    Decipher(std::span<const uint8_t> key, std::span<const uint8_t> iv);
    ~Decipher();
    Decipher(Decipher&&) noexcept;
    Decipher& operator=(Decipher&&) noexcept;

    // Writes the plain bytes of input to out, which must hold input.size() bytes (out may be
    // input.data() itself), and returns their count. Throws std::runtime_error with Transform's
    // sentences (without the OpenSSL error text Transform may add to a padding failure).
    size_t Run(std::span<const uint8_t> input, uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace keel::DesCbc
