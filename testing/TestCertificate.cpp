/*
 * Runs one openssl command through the shell to write a P-256 key and a self-signed certificate
 * valid for two days.
 */
#include "testing/TestCertificate.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

TestCertificate TestCertificate::make(const std::string& folder, const std::string& names) {
    TestCertificate c{folder + "/cert.pem", folder + "/key.pem"};
    // An EC key is made in milliseconds, unlike RSA.
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=tessel-test -addext 'subjectAltName=" +
        names + "' -keyout '" + c.keyFile + "' -out '" + c.certFile + "' >/dev/null 2>&1";
    // A missing openssl also ends here, as the shell then returns a nonzero status.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a test certificate");
    return c;
}

}  // namespace testing_support
