#pragma once

#include <string>

namespace qcs::wallet {

// An amount of one currency kept by the wallet service. A plain value.
class Balance {
public:
    Balance(const std::string& currency, float amount) : m_currency(currency), m_amount(amount) {}

    const std::string& getCurrency() const { return m_currency; }
    float getAmount() const { return m_amount; }

private:
    std::string m_currency;
    float m_amount;
};

}  // namespace qcs::wallet
