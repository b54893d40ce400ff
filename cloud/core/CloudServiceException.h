#pragma once

#include <stdexcept>
#include <string>

namespace qcs {

// Every failure of the cloud subsystems: a message and a code. The code is -1
// unless something more specific is known: the HTTP status of an answer the
// server refused, -2 for server data that cannot be read (a storage answer,
// a damaged LZMA record), -4 for a wallet answer that cannot be read.
class CloudServiceException : public std::runtime_error {
public:
    explicit CloudServiceException(const std::string& message) : CloudServiceException(message, -1) {}
    CloudServiceException(const std::string& message, int errorCode)
        : std::runtime_error(message), m_errorCode(errorCode) {}
    ~CloudServiceException() override = default;

    int getErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

}  // namespace qcs
