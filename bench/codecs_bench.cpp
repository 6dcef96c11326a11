// The payload cipher's decrypt (UtilsExtend::DecryptFromBytes, what the network clients run on
// every received payload) against a bare OpenSSL EVP DES-CBC decrypt of the same bytes with a
// pre-fetched cipher and a reused context: the cost of the checks, the fresh chain per call, the
// result allocation and the error wrapping. Also gzip both ways.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <vector>

#include "shell/core/Bytes.h"
#include "shell/net/Compress.h"

namespace {

const std::vector<uint8_t> kKey = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
const std::vector<uint8_t> kIv = {'b', 'e', 'n', 'c', 'h', '-', 'i', 'v'};

std::vector<uint8_t> Payload(size_t size) {
    std::vector<uint8_t> plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
    return *keel::UtilsExtend::EncryptFromBytes(plain, kKey, kIv);
}

void BM_DecryptFromBytes(benchmark::State& state) {
    const auto cipher = Payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto plain = keel::UtilsExtend::DecryptFromBytes(cipher, kKey, kIv);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cipher.size()));
}

void BM_DecryptFromBytes_Baseline(benchmark::State& state) {
    const auto cipher = Payload(static_cast<size_t>(state.range(0)));
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(cipher.size() + 8);
    for (auto _ : state) {
        int n = 0;
        int tail = 0;
        EVP_DecryptInit_ex2(ctx, des, kKey.data(), kIv.data(), nullptr);
        EVP_DecryptUpdate(ctx, out.data(), &n, cipher.data(), static_cast<int>(cipher.size()));
        EVP_DecryptFinal_ex(ctx, out.data() + n, &tail);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n + tail);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(des);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cipher.size()));
}

void BM_GzipRoundTrip(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("payload text "[i % 13]);
    for (auto _ : state) {
        auto back = keel::Compress::Decompress(keel::Compress::CompressData(data));
        benchmark::DoNotOptimize(back);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_DecryptFromBytes)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_DecryptFromBytes_Baseline)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_GzipRoundTrip)->Arg(64 << 10);
