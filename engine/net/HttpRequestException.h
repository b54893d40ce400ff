#pragma once

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace net {

// Every failure of an HTTP request: no connection, time-out, an aborting
// callback, a refused header or address. HTTP statuses are not failures.
class HttpRequestException : public lang::Exception {
public:
    explicit HttpRequestException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace net
