/*
 * Signs messages with a key derived from the client credential and a salt. The salt is returned
 * beside the signature, because whoever checks it needs the same salt to derive the same key.
 */
#include "cloud/core/ClientSignature.h"

#include <cstring>

#include "cloud/core/Digests.h"
#include "engine/Settings.h"
#include "engine/pf/UUID.h"
#include "engine/util/BaseN.h"
#include "engine/util/SHA1.h"

namespace qcs {

std::string getClientCredential() {
    return settings::kCloudClientSecret;
}

std::string generateSalt() {
    lang::Ptr<pf::UUID> uuid(new pf::UUID());
    return util::sha1Hex(uuid->generateUUID());
}

std::string computeSignature(const std::string& credential, const std::string& message,
                             const std::string& salt) {
    std::string material = credential + util::Hex::decode(salt);
    std::string key = iteratedSha1(material, CLIENT_SIGNATURE_ROUNDS);
    const std::string signature = util::Hex::encode(hmacSha1(key, message));
    // Wiped only after the signature is computed, since the key is used there. Unlike memset,
    // explicit_bzero is not removed by the optimizer when the buffer is no longer read.
    explicit_bzero(material.data(), material.size());
    explicit_bzero(key.data(), key.size());
    return signature;
}

std::pair<std::string, std::string> computeClientSignature(const std::string& credential,
                                                           const std::string& message) {
    const std::string salt = generateSalt();
    return {computeSignature(credential, message, salt), salt};
}

}  // namespace qcs
