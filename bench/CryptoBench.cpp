// Our AES-256-CBC and SHA-1 (each with both engines) and base64 against OpenSSL on 1 MiB buffers.
// Our table engine's anchor is OpenSSL with AES-NI switched off (OPENSSL_ia32cap,
// which the library reads once, when it is loaded: those cases run in a
// process of their own with it set). Side by side: each case in a fresh
// process, with its peak memory and the ratios.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>
#include <vector>

#include "bench/support/SideBySide.h"
#include "engine/util/AES.h"
#include "engine/util/AESBackend.h"
#include "engine/util/BaseN.h"
#include "engine/util/SHA1.h"
#include "engine/util/SHA1Backend.h"

namespace {

// Measures AES, SHA-1 and base64 throughput over one shared pseudo-random buffer, so both sides of
// a pair work on the same input. The engine choice is state shared through the util backends: our
// AES and SHA-1 cases select an engine, run the timed loop and then put the earlier one back. The
// masked OpenSSL cases refuse to run unless the environment already carries the mask. Child
// environments and pairs are handed to the bench support during static initialisation, before main
// passes control to the side-by-side runner.
constexpr size_t kSize = 1 << 20;

// Fills n bytes from a linear congruential generator, so a seed gives the same bytes in every
// process and separately run cases stay comparable.
std::vector<uint8_t> filler(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed;
    for (auto& b : v) {
        // Unsigned arithmetic wraps modulo 2^32 by definition. Seed 1 gives 1015568748 first.
        x = x * 1664525u + 1013904223u;
        // Keeps the top byte, since the low bits of such a generator repeat with short periods.
        // 1015568748 >> 24 is 60.
        b = uint8_t(x >> 24);
    }
    return v;
}

// 32 bytes is the key length EVP_aes_256_cbc reads through the bare pointer, which carries no
// size, so this must not get shorter.
const std::vector<uint8_t>& key() {
    static const std::vector<uint8_t> k = filler(32, 1);
    return k;
}

const std::vector<uint8_t>& plain() {
    static const std::vector<uint8_t> p = filler(kSize, 2);
    return p;
}

// Selects an engine for one benchmark and puts the previous one back.
class EngineScope {
public:
    // active() is read in the initialiser list, before the body selects; afterwards it could no
    // longer tell which engine to restore.
    explicit EngineScope(util::AESBackend::Kind kind) : saved_(util::AESBackend::active()) {
        ok_ = util::AESBackend::select(kind);
    }
    // Runs on the early return after a failed select too, so later cases in the same process start
    // from the engine they expect.
    ~EngineScope() { util::AESBackend::select(saved_); }
    // Must be checked before timing, otherwise a case could report figures under the name of an
    // engine that was not selected.
    bool ok() const { return ok_; }

private:
    util::AESBackend::Kind saved_;
    bool ok_;
};

void ourEncrypt(benchmark::State& state, util::AESBackend::Kind kind) {
    EngineScope engine(kind);
    if (!engine.ok()) return state.SkipWithError("AES-NI not available");
    // Built after the engine is selected and destroyed before it is restored, so the object lives
    // entirely under the chosen engine.
    util::AES aes(key(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        aes.encrypt(plain(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts plaintext bytes, not the padded ciphertext, and the decrypt cases do the
    // same, so the two directions compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void ourDecrypt(benchmark::State& state, util::AESBackend::Kind kind) {
    EngineScope engine(kind);
    if (!engine.ok()) return state.SkipWithError("AES-NI not available");
    util::AES aes(key(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> cipher, out;
    // The ciphertext is made once, outside the timed loop, with the same object that decrypts it.
    aes.encrypt(plain(), cipher);
    for (auto _ : state) {
        bool ok = aes.decrypt(cipher, out);
        // Both the status and the output are kept alive, so neither the padding result nor the
        // decrypted bytes can be optimised away.
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_AES256CBC_Encrypt_Ours(benchmark::State& s) {
    ourEncrypt(s, util::AESBackend::AESNI);
}
void BM_AES256CBC_Encrypt_OursTables(benchmark::State& s) {
    ourEncrypt(s, util::AESBackend::TABLES);
}
void BM_AES256CBC_Decrypt_Ours(benchmark::State& s) {
    ourDecrypt(s, util::AESBackend::AESNI);
}
void BM_AES256CBC_Decrypt_OursTables(benchmark::State& s) {
    ourDecrypt(s, util::AESBackend::TABLES);
}

void openSSLEncrypt(benchmark::State& state) {
    const uint8_t iv[16] = {};
    // Room for one extra block: 1,048,576 is a multiple of 16, so PKCS#7 padding adds a full block
    // and the output is 1,048,592 bytes.
    std::vector<uint8_t> out(kSize + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        // Initialised again in every iteration because Final ends the message; this also restarts
        // the CBC chain from iv. Key setup is therefore part of the timed work here.
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key().data(), iv);
        EVP_EncryptUpdate(ctx, out.data(), &n, plain().data(), int(kSize));
        // Final writes the padding block right after the n bytes from Update, here at offset
        // 1,048,576, and sets m to 16.
        EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void openSSLDecrypt(benchmark::State& state) {
    const uint8_t iv[16] = {};
    std::vector<uint8_t> cipher;
    // The input comes from our own AES, so this case depends on its output having the CBC and
    // padding form OpenSSL reads.
    util::AES(key(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7).encrypt(plain(), cipher);
    // OpenSSL asks for up to one block of space beyond the input length in DecryptUpdate, hence
    // the 16 bytes more than the ciphertext.
    std::vector<uint8_t> out(cipher.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key().data(), iv);
        EVP_DecryptUpdate(ctx, out.data(), &n, cipher.data(), int(cipher.size()));
        EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// OPENSSL_ia32cap "~MASK" clears capability bits; bit 57 (CPUID.1:ECX bit 25)
// is AES-NI. Without it OpenSSL takes its next-best engine on this CPU.
const char* const kNoAESNI = "~0x200000000000000";

// Compares the text exactly, so an unset variable or the same mask written differently counts as
// not masked.
bool aesniMasked() {
    const char* cap = std::getenv("OPENSSL_ia32cap");
    return cap && std::string(cap) == kNoAESNI;
}

void BM_AES256CBC_Encrypt_OpenSSL(benchmark::State& s) {
    openSSLEncrypt(s);
}
void BM_AES256CBC_Decrypt_OpenSSL(benchmark::State& s) {
    openSSLDecrypt(s);
}
void BM_AES256CBC_Encrypt_OpenSSLNoAESNI(benchmark::State& s) {
    if (!aesniMasked()) return s.SkipWithError("needs OPENSSL_ia32cap set when the process starts");
    openSSLEncrypt(s);
}
void BM_AES256CBC_Decrypt_OpenSSLNoAESNI(benchmark::State& s) {
    if (!aesniMasked()) return s.SkipWithError("needs OPENSSL_ia32cap set when the process starts");
    openSSLDecrypt(s);
}

void ourSha1(benchmark::State& state, util::SHA1Backend::Kind kind) {
    // Saved before select for the same reason as in EngineScope, but restored by hand after the
    // loop, so a new return between the two would need its own restore.
    const util::SHA1Backend::Kind saved = util::SHA1Backend::active();
    if (!util::SHA1Backend::select(kind)) return state.SkipWithError("SHA extensions not available");
    for (auto _ : state) benchmark::DoNotOptimize(util::sha1Hex(plain()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
    util::SHA1Backend::select(saved);
}

void BM_SHA1_Ours(benchmark::State& s) {
    ourSha1(s, util::SHA1Backend::SHANI);
}
void BM_SHA1_OursPortable(benchmark::State& s) {
    ourSha1(s, util::SHA1Backend::PORTABLE);
}

void BM_SHA1_OpenSSL(benchmark::State& state) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    for (auto _ : state) {
        // Writes the 20 raw digest bytes into one stack array that is reused across iterations.
        SHA1(plain().data(), kSize, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Base64Encode_Ours(benchmark::State& state) {
    const std::string bytes(plain().begin(), plain().end());
    for (auto _ : state) benchmark::DoNotOptimize(util::Base64::encode(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Base64Encode_OpenSSL(benchmark::State& state) {
    for (auto _ : state) {
        // Same work as ours: a fresh string per call.
        std::string out((kSize + 2) / 3 * 4 + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), plain().data(), int(kSize));
        // The returned length leaves out the NUL, so this trims the string to 1,398,104
        // characters.
        out.resize(size_t(n));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Base64Decode_Ours(benchmark::State& state) {
    const std::string text = util::Base64::encode(std::string(plain().begin(), plain().end()));
    for (auto _ : state) benchmark::DoNotOptimize(util::Base64::decode(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
    std::string text((kSize + 2) / 3 * 4 + 1, '\0');
    // Dropping the NUL matters here: EVP_DecodeBlock takes input in groups of four characters, and
    // text.size() is passed as its length.
    text.resize(
        size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), plain().data(), int(kSize))));
    for (auto _ : state) {
        // EVP_DecodeBlock writes three bytes per group even for padding, so it needs 1,048,578
        // bytes, two more than the original data.
        std::string out(text.size() / 4 * 3, '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// The initialiser is run for its calls; the value is unused. With &&, the second call happens only
// if the first returns true.
[[maybe_unused]] const bool kNoAESNIChildren =
    bench::childEnvironment("BM_AES256CBC_Encrypt_OpenSSLNoAESNI", "OPENSSL_ia32cap", kNoAESNI) &&
    bench::childEnvironment("BM_AES256CBC_Decrypt_OpenSSLNoAESNI", "OPENSSL_ia32cap", kNoAESNI);

// The table engine is paired with the masked OpenSSL case, while both SHA-1 engines share one
// anchor.
[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_AES256CBC_Encrypt_Ours", "BM_AES256CBC_Encrypt_OpenSSL", ""},
    {"BM_AES256CBC_Encrypt_OursTables", "BM_AES256CBC_Encrypt_OpenSSLNoAESNI", ""},
    {"BM_AES256CBC_Decrypt_Ours", "BM_AES256CBC_Decrypt_OpenSSL", ""},
    {"BM_AES256CBC_Decrypt_OursTables", "BM_AES256CBC_Decrypt_OpenSSLNoAESNI", ""},
    {"BM_SHA1_Ours", "BM_SHA1_OpenSSL", ""},
    {"BM_SHA1_OursPortable", "BM_SHA1_OpenSSL", ""},
    {"BM_Base64Encode_Ours", "BM_Base64Encode_OpenSSL", ""},
    {"BM_Base64Decode_Ours", "BM_Base64Decode_OpenSSL", ""},
});

}  // namespace

// The registered names are the function names, which the strings in kNoAESNIChildren and kRatios
// repeat, so a rename has to be made there too.
BENCHMARK(BM_AES256CBC_Encrypt_Ours);
BENCHMARK(BM_AES256CBC_Encrypt_OursTables);
BENCHMARK(BM_AES256CBC_Encrypt_OpenSSL);
BENCHMARK(BM_AES256CBC_Encrypt_OpenSSLNoAESNI);
BENCHMARK(BM_AES256CBC_Decrypt_Ours);
BENCHMARK(BM_AES256CBC_Decrypt_OursTables);
BENCHMARK(BM_AES256CBC_Decrypt_OpenSSL);
BENCHMARK(BM_AES256CBC_Decrypt_OpenSSLNoAESNI);
BENCHMARK(BM_SHA1_Ours);
BENCHMARK(BM_SHA1_OursPortable);
BENCHMARK(BM_SHA1_OpenSSL);
BENCHMARK(BM_Base64Encode_Ours);
BENCHMARK(BM_Base64Encode_OpenSSL);
BENCHMARK(BM_Base64Decode_Ours);
BENCHMARK(BM_Base64Decode_OpenSSL);

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
