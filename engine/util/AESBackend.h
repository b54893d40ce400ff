#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// The block-cipher engines behind util::AES. The table-driven engine is
// always there; the AES-NI engine is chosen at run time when the CPU has the
// instructions. Both take the same round-key schedule (FIPS-197 words,
// byte 0 of a word in bits 31..24) and give the same bytes.
class AESBackend {
public:
    enum Kind { TABLES = 0, AESNI = 1 };

    // Room for the largest schedule, as util::AES::Impl keeps it.
    static constexpr int SCHEDULE_WORDS = 120;

    // Whether this CPU can run the AES-NI engine.
    static bool hasAESNI();
    // The engine in use: AES-NI when the CPU has it, unless select() said otherwise.
    static Kind active();
    // Chooses the engine for the whole process (tests and benchmarks compare
    // both). Returns false, changing nothing, when the engine is not available.
    static bool select(Kind kind);

    // Key expansion for keyWords 4, 6 or 8 (AES-128/192/256); returns the round count.
    static int expandEncryptKey(const uint8_t* key, int keyWords, uint32_t* rk);
    // The equivalent inverse cipher's schedule: the encryption schedule in
    // reverse round order with InvMixColumns applied to rounds 1 to Nr - 1.
    static int expandDecryptKey(const uint8_t* key, int keyWords, uint32_t* rk);

    // CBC over whole blocks; in and out may be the same buffer. Encryption
    // chains on from chain (16 bytes, zeros for a fresh message) and leaves
    // the last ciphertext block there; decryption starts from a zero block.
    static void encryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                           uint8_t* chain);
    static void decryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks);

    // The table-driven engine itself, whatever is active.
    static void encryptCBCTables(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                 size_t blocks, uint8_t* chain);
    static void decryptCBCTables(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out,
                                 size_t blocks);
};

}  // namespace util
