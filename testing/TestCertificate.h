#pragma once

#include <string>

namespace testing_support {

// A self-signed certificate and its key, made at test time with the openssl
// command for the names 127.0.0.1 and localhost. The certificate is its own
// CA, so clients verify the server by passing certFile as their CA file.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;

    // Writes cert.pem and key.pem into `folder`; throws when openssl fails.
    static TestCertificate make(const std::string& folder);
};

}  // namespace testing_support
