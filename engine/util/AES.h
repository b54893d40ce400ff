#pragma once

#include <cstdint>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace util {

// AES (FIPS-197) over whole buffers in memory: CBC with an all-zero
// initialisation vector at the start of every call, and one padding rule
// kept for the object's life. A cipher object is used by one thread at a time.
class AES {
public:
    static constexpr int BLOCK_SIZE = 16;

    enum KeyLengthBits : int32_t {
        KEY_LENGTH_AUTO = 0,  // 16, 24 or 32 key bytes choose AES-128, -192 or -256
        KEY_LENGTH_128 = 1,
        KEY_LENGTH_192 = 2,
        KEY_LENGTH_256 = 3,
    };

    enum PadMode : int32_t {
        PAD_MODE_PKCS7 = 0,   // n bytes of value n
        PAD_MODE_RANDOM = 1,  // n - 1 bytes of rand() % 255, then one byte n
        PAD_MODE_NOPAD = 2,   // input must be whole blocks
    };

    class Impl;

    // Throws lang::Exception for a key size that does not fit the setting.
    AES(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode);
    ~AES();

    // An empty input leaves out as it was. Otherwise out is replaced by the
    // ciphertext. Throws for PAD_MODE_NOPAD and a length that is not whole blocks.
    void encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const;
    // An empty input returns true and leaves out as it was. Otherwise false
    // for a length that is not whole blocks (out untouched) or a padding that
    // does not check out (out holds the whole decryption); true with out
    // holding the plaintext.
    bool decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const;

private:
    lang::Ptr<Impl> m_impl;
};

class AES::Impl : public lang::Object {
public:
    Impl(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode);
    ~Impl() override;

    void encrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out);
    bool decrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out);

private:
    int32_t m_blockWords = 4;
    int32_t m_keyWords = 0;
    int32_t m_rounds = 0;
    uint32_t m_schedule[120] = {};
    std::vector<uint8_t> m_key;
    PadMode m_padMode;
};

}  // namespace util
