#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// A payment transaction of the simulated store.
class SimTransaction : public lang::Object {
public:
    enum State { PURCHASING = 0, PURCHASED = 1, FAILED = 2, RESTORED = 3, DEFERRED = 4 };

    std::string identifier;
    std::string productIdentifier;  // of the payment
    int quantity = 1;               // of the payment
    int state = PURCHASING;
    int errorCode = 0;
    std::string errorMessage;
    std::vector<char> receipt;  // PURCHASED, RESTORED: the receipt bytes
    double date = 0;            // seconds since 1970
    // RESTORED: the purchase it restores.
    lang::Ptr<SimTransaction> originalTransaction;
};

}  // namespace pf
