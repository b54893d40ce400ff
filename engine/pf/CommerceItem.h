#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"

namespace pf {

// A store product as the commerce observers keep it: its localised texts
// and price, and the quantity and receipt of its last finished transaction.
class CommerceItem : public lang::Object {
public:
    using ItemType = int;

    CommerceItem(std::string productIdentifier, ItemType type, std::string title, std::string description,
                 std::string price)
        : productIdentifier(std::move(productIdentifier)),
          type(type),
          title(std::move(title)),
          description(std::move(description)),
          price(std::move(price)) {}

    std::string productIdentifier;
    ItemType type;
    int quantity = 0;
    std::string title;
    std::string description;
    std::string price;  // formatted in the product's currency
    std::vector<char> receipt;
};

}  // namespace pf
