#pragma once

#include <cstdint>

namespace qcs::catalog {

// What kind of product the cloud sells.
enum ProductType : int32_t {
    CURRENCY = 0,
    CONSUMABLE = 1,
    NONCONSUMABLE = 2,
    SUBSCRIPTION = 3,
};

}  // namespace qcs::catalog
