#pragma once

#include <string>

namespace pf {

// A product of the simulated store, with the outcome its payments get.
struct SimProduct {
    enum Outcome { PURCHASED, CANCELLED, FAILED, DEFERRED };

    std::string identifier;
    std::string title;
    std::string description;
    double price = 0;
    bool hasPrice = true;     // false: the configuration gave no price
    std::string priceText;    // the price formatted in its currency and locale
    std::string priceLocale;  // e.g. "en_US"
    bool consumable = true;   // a non-consumable can be restored
    Outcome outcome = PURCHASED;  // DEFERRED: waits for resolveDeferred
    int errorCode = 0;           // FAILED: the store's error code
    std::string errorMessage;    // FAILED: its localised description
};

}  // namespace pf
