/*
 * Turns a voucher's client data text into a map of strings when the voucher is built, and maps
 * source words to their enum values.
 */
#include "cloud/payment/wallet/Voucher.h"

#include <cctype>

#include "engine/util/JSON.h"

namespace qcs::wallet {

Voucher::Voucher(const std::string& id, const std::string& productId, bool consumable, const std::string& clientData,
                 SourceType sourceType, const std::string& sourceId)
    : m_id(id),
      m_productId(productId),
      m_consumable(consumable),
      m_clientDataText(clientData),
      m_sourceType(sourceType),
      m_sourceId(sourceId) {
    util::JSON data;
    try {
        data.parse(clientData);
    } catch (const util::JSON::JSONException&) {
        return;  // a text that is no JSON gives no entries
    }
    // An array or a bare number is valid JSON but has no members to list.
    if (!data.isObject()) return;
    for (const auto& [key, value] : data.getObject()) {
        if (key.empty()) continue;
        // For {"a": "x", "b": 2} the map holds x without quotes and the text 2.
        m_clientData[key] = value.isString() ? value.getString() : value.toString(0);
    }
}

Voucher::SourceType parseSourceType(const std::string& word) {
    std::string lower = word;
    // std::tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "purchase") return Voucher::PURCHASE;
    if (lower == "reward") return Voucher::REWARD;
    if (lower == "donation") return Voucher::DONATION;
    if (lower == "codes") return Voucher::CODES;
    return Voucher::UNKNOWN;
}

}  // namespace qcs::wallet
