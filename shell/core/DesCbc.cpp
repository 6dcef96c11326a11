#include "shell/core/DesCbc.h"

// The single-DES block functions are marked deprecated in OpenSSL 3 in favour of the EVP layer;
// the kept-schedule decipher below uses them on purpose (see Decipher::State).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"

namespace keel::DesCbc {
namespace {

constexpr size_t kBlock = 8;
constexpr const char* kBadPadding = "Padding is invalid and cannot be removed.";

// Fetched once: loading the legacy provider (single DES lives there) and the default one beside
// it, since an explicit load turns off the automatic default.
const EVP_CIPHER* Cipher() {
    static const EVP_CIPHER* cipher = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    }();
    if (cipher == nullptr) throw std::runtime_error("DES-CBC is not available (OpenSSL legacy provider missing)");
    return cipher;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

[[noreturn]] void Fail(const char* what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    throw std::runtime_error(text);
}

// The texts of the failures a caller may see, checked before any work is done.
void CheckKeyAndIv(std::span<const uint8_t> key, std::span<const uint8_t> iv) {
    if (key.size() != kBlock) throw std::runtime_error("Specified key is not a valid size for this algorithm.");
    if (iv.size() != kBlock)
        throw std::runtime_error(
            "Specified initialization vector (IV) does not match the block size for this algorithm.");
}

void CheckInput(bool encrypt, std::span<const uint8_t> input) {
    if (!encrypt && input.size() % kBlock != 0) throw std::runtime_error("The input data is not a complete block.");
    // OpenSSL counts in int; the padding block must fit as well.
    if (input.size() > static_cast<size_t>(INT_MAX) - kBlock) throw std::runtime_error("The input data is too long.");
}

}  // namespace

std::vector<uint8_t> Transform(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv) {
    CheckKeyAndIv(key, iv);
    CheckInput(encrypt, input);

    // One context per thread, initialised afresh on every call: each call starts a new CBC chain
    // from the IV without paying for a context allocation.
    thread_local const std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), Cipher(), key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1)
        Fail("DES-CBC initialisation failed");

    std::vector<uint8_t> out(input.size() + kBlock);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        Fail("DES-CBC transform failed");
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) Fail(kBadPadding);
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

std::optional<std::vector<uint8_t>> TryTransform(bool encrypt, std::span<const uint8_t> input,
                                                 std::span<const uint8_t> key, std::span<const uint8_t> iv) {
    try {
        return Transform(encrypt, input, key, iv);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        return std::nullopt;
    }
}

// The kept schedule is DES's own: the EVP layer's per-call work (parameter lookups and dispatch
// to the provider on every re-initialisation) cost a receiver about a fifth of the DES work itself
// for a short message. The block transform is the same libcrypto code the legacy provider runs.
struct Decipher::State {
    DES_key_schedule schedule{};
    DES_cblock iv{};
    std::string keyError;  // a bad key or IV fails every message with this text

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // The schedule is the key in another form: wiped, as the EVP context wipes its own.
    ~State() { OPENSSL_cleanse(&schedule, sizeof schedule); }
};

Decipher::Decipher(std::span<const uint8_t> key, std::span<const uint8_t> iv) : state_(std::make_unique<State>()) {
    try {
        CheckKeyAndIv(key, iv);
        DES_cblock block;
        std::memcpy(block, key.data(), kBlock);
        // Unchecked, as the EVP cipher sets it: parity bits and weak keys are not refused.
        DES_set_key_unchecked(&block, &state_->schedule);
        std::memcpy(state_->iv, iv.data(), kBlock);
    } catch (const std::exception& e) {
        state_->keyError = e.what();
    }
}

Decipher::~Decipher() = default;
Decipher::Decipher(Decipher&&) noexcept = default;
Decipher& Decipher::operator=(Decipher&&) noexcept = default;

size_t Decipher::Run(std::span<const uint8_t> input, uint8_t* out) {
    if (!state_->keyError.empty()) throw std::runtime_error(state_->keyError);
    CheckInput(false, input);
    if (input.empty()) throw std::runtime_error(kBadPadding);
    DES_cblock chain;  // a fresh chain from the IV for every message
    std::memcpy(chain, state_->iv, kBlock);
    DES_ncbc_encrypt(input.data(), out, static_cast<long>(input.size()), &state_->schedule, &chain, DES_DECRYPT);
    // PKCS#7: the last byte n (1 to 8) says how many bytes of padding there are, each of them n.
    const size_t size = input.size();
    const uint8_t pad = out[size - 1];
    bool good = pad >= 1 && pad <= kBlock;
    for (size_t at = size - (good ? pad : 0); good && at < size; ++at) good = out[at] == pad;
    if (!good) throw std::runtime_error(kBadPadding);
    return size - pad;
}

}  // namespace keel::DesCbc
