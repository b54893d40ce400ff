#pragma once

#include <cstdint>

namespace qcs::payment {

// The server's verdict on one step of a transaction.
enum TransactionStatus : int32_t {
    ACCEPTED = 0,
    REJECTED = 1,
    RETRY_LATER = 2,
    TOO_MANY_REQUESTS = 3,
};

}  // namespace qcs::payment
