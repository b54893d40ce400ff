#pragma once

#include <string>

namespace testing_support {

// A self-signed certificate and its key, made at test time with the openssl
// command, by default for the names 127.0.0.1 and localhost. The certificate is its own
// CA, so clients verify the server by passing certFile as their CA file.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;

    // Writes cert.pem and key.pem into `folder`; throws when openssl fails.
    // `names` is the subjectAltName list, e.g. "DNS:other.test".
    static TestCertificate make(const std::string& folder,
                                const std::string& names = "IP:127.0.0.1,DNS:localhost");
};

}  // namespace testing_support
