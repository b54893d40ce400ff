#pragma once

#include <string>
#include <utility>

#include "engine/Settings.h"

namespace qcs {

// How many times the key material is hashed into the signing key; client
// and server share it as part of the scheme (a build setting).
constexpr int CLIENT_SIGNATURE_ROUNDS = settings::kCloudSignatureRounds;

// The client credential the device login signs with: the build's cloud
// client secret. Never log it.
std::string getClientCredential();

// A fresh salt: the SHA-1 of a new UUID as 40 upper-case hex digits.
std::string generateSalt();
// The signature of message for salt (40 hex digits, decoded to 20 bytes):
// HMAC-SHA1 of message under iteratedSha1(credential + raw salt,
// CLIENT_SIGNATURE_ROUNDS), as 40 upper-case hex digits. A salt that is not
// hex throws lang::Exception.
std::string computeSignature(const std::string& credential, const std::string& message,
                             const std::string& salt);
// (signature, salt) with a fresh salt.
std::pair<std::string, std::string> computeClientSignature(const std::string& credential,
                                                           const std::string& message);

}  // namespace qcs
