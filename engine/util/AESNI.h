#pragma once

#include <cstddef>
#include <cstdint>

// The AES-NI engine of util::AESBackend; call only when AESBackend::hasAESNI().
namespace util::aesni {

bool supported();
void encryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks,
                uint8_t* chain);
void decryptCBC(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t blocks);

}  // namespace util::aesni
