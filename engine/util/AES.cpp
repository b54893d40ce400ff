/*
 * Encrypts and decrypts byte vectors with AES in CBC mode, padding them as the chosen mode asks.
 * AES is a thin front that passes pointers to Impl, which checks the key once on construction and
 * leaves the block work to AESBackend. Both directions expand the key into the same m_schedule on
 * each call, so one object can serve only one call at a time, const or not. Misuse when encrypting
 * throws, while input that cannot be decrypted returns false.
 */
#include "engine/util/AES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/util/AESBackend.h"
#include "engine/util/AESTables.h"

namespace util {

AES::AES(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode)
    : m_impl(new Impl(key, keyLength, padMode)) {}

AES::~AES() = default;

// Empty input leaves out as it was, with no padding block added; decrypt likewise returns true
// without touching out.
void AES::encrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const {
    if (in.empty()) return;
    m_impl->encrypt(in.data(), in.data() + in.size(), out);
}

bool AES::decrypt(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) const {
    if (in.empty()) return true;
    return m_impl->decrypt(in.data(), in.data() + in.size(), out);
}

AES::Impl::Impl(const std::vector<uint8_t>& key, KeyLengthBits keyLength, PadMode padMode)
    : m_key(key), m_padMode(padMode) {
    AESTables::get();
    int bits = 0;
    switch (keyLength) {
        case KEY_LENGTH_AUTO: {
            size_t keyBits = key.size() * 8;
            if (keyBits != 128 && keyBits != 192 && keyBits != 256) {
                // Cleared by hand before each throw, because ~Impl does not run for an object
                // whose constructor fails.
                std::fill(m_key.begin(), m_key.end(), uint8_t(0));
                throw lang::Exception(
                    lang::Format("Key length ({0}) is not either 16, 24 or 32 octets", double(key.size())));
            }
            bits = static_cast<int>(keyBits);
            break;
        }
        case KEY_LENGTH_128:
            bits = 128;
            break;
        case KEY_LENGTH_192:
            bits = 192;
            break;
        case KEY_LENGTH_256:
            bits = 256;
            break;
        default:
            std::fill(m_key.begin(), m_key.end(), uint8_t(0));
            throw lang::Exception(lang::Format("Unexpected KeyLengthBits value"));
    }
    // Catches a fixed length that does not fit the key, such as KEY_LENGTH_256 with 16 bytes;
    // after KEY_LENGTH_AUTO the two always agree.
    if (key.size() != size_t(bits / 8)) {
        std::fill(m_key.begin(), m_key.end(), uint8_t(0));
        throw lang::Exception(lang::Format("Invalid key length for decrypter: {0}, expected: {1}",
                                           double(key.size()), double(bits / 8)));
    }
    m_blockWords = 4;
    m_keyWords = bits / 32;
    // Gives AES's standard rounds: 4, 6 or 8 key words make 10, 12 or 14.
    m_rounds = m_keyWords + 6;
}

AES::Impl::~Impl() {
    // volatile so the wipe is not dropped as a dead store
    volatile uint8_t* p = m_key.data();
    for (size_t i = 0; i < m_key.size(); ++i) p[i] = 0;
    // The schedule is wiped as well, since the key can be worked out from it.
    volatile uint32_t* s = m_schedule;
    for (int i = 0; i < AESBackend::SCHEDULE_WORDS; ++i) s[i] = 0;
}

// out must not be the input vector: resizing it may move the bytes that begin and end point at.
void AES::Impl::encrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
    const size_t length = static_cast<size_t>(end - begin);
    if (m_padMode == PAD_MODE_NOPAD) {
        if (length % BLOCK_SIZE != 0)
            throw lang::Exception(lang::Format(
                "Encryption with PadMode = PAD_MODE_NOPAD requires input size to be multiple of BLOCK_SIZE"));
        out.resize(length);
        AESBackend::expandEncryptKey(m_key.data(), m_keyWords, m_schedule);
        uint8_t chain[BLOCK_SIZE] = {};
        if (length)
            AESBackend::encryptCBC(m_schedule, m_rounds, begin, out.data(), length / BLOCK_SIZE, chain);
        return;
    }
    // n runs from 1 to 16, never 0, so decrypt always finds a count in the last byte. For 20
    // bytes, whole is 16 and n is 12, giving 32 out; for 32 bytes, n is 16 and the tail is all
    // padding, giving 48.
    const size_t n = BLOCK_SIZE - length % BLOCK_SIZE;
    const size_t whole = length - length % BLOCK_SIZE;
    // The whole blocks go straight from the input; only the last block,
    // which holds the padding, is built in a local block.
    uint8_t tail[BLOCK_SIZE];
    if (length > whole) std::memcpy(tail, begin + whole, length - whole);
    uint8_t* pad = tail + (length - whole);
    if (m_padMode == PAD_MODE_RANDOM) {
        for (size_t i = 0; i + 1 < n; ++i) pad[i] = static_cast<uint8_t>(std::rand() % 255);
        pad[n - 1] = static_cast<uint8_t>(n);
    } else {
        std::memset(pad, static_cast<int>(n), n);
    }
    out.resize(length + n);
    AESBackend::expandEncryptKey(m_key.data(), m_keyWords, m_schedule);
    uint8_t chain[BLOCK_SIZE] = {};
    if (whole) AESBackend::encryptCBC(m_schedule, m_rounds, begin, out.data(), whole / BLOCK_SIZE, chain);
    // Uses the same chain as the call before, so the tail follows on from the last whole block as
    // in a single run.
    AESBackend::encryptCBC(m_schedule, m_rounds, tail, out.data() + whole, 1, chain);
}

// When the padding check fails, out already holds the decrypted bytes at full length, so callers
// must go by the result.
bool AES::Impl::decrypt(const uint8_t* begin, const uint8_t* end, std::vector<uint8_t>& out) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length % BLOCK_SIZE != 0) return false;
    if (m_padMode == PAD_MODE_NOPAD) {
        out.resize(length);
        if (length) {
            AESBackend::expandDecryptKey(m_key.data(), m_keyWords, m_schedule);
            AESBackend::decryptCBC(m_schedule, m_rounds, begin, out.data(), length / BLOCK_SIZE);
        }
        return true;
    }
    if (length == 0) return false;
    out.resize(length);
    AESBackend::expandDecryptKey(m_key.data(), m_keyWords, m_schedule);
    AESBackend::decryptCBC(m_schedule, m_rounds, begin, out.data(), length / BLOCK_SIZE);
    // The padding must check out, or a wrong key or a damaged file passes as
    // success: the count must be 1 to 16, and with PKCS#7 every pad byte
    // must carry it. Random padding can only be checked by its count.
    const uint8_t b = out[length - 1];
    if (b == 0 || b > BLOCK_SIZE) return false;
    if (m_padMode == PAD_MODE_PKCS7) {
        uint8_t diff = 0;
        // XOR leaves a bit in diff for any byte that differs: with b = 4, a 5 among the last four
        // bytes gives 1. The start cannot underflow, as length is at least 16 and b at most 16.
        for (size_t i = length - b; i < length; ++i) diff |= static_cast<uint8_t>(out[i] ^ b);
        if (diff != 0) return false;
    }
    out.resize(length - b);
    return true;
}

}  // namespace util
