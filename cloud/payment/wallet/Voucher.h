#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qcs::wallet {

// An entitlement to one product of the catalog, as the wallet service lists
// it: got by a purchase, a reward, a donation or a code. A plain value.
class Voucher {
public:
    enum SourceType : int32_t {
        PURCHASE = 0,
        REWARD = 1,
        DONATION = 2,
        CODES = 3,
        UNKNOWN = 4,
    };

    // clientData is the compact JSON text of the answer's "clientData"
    // object ("" when there is none); its members fill getClientData.
    Voucher(const std::string& id, const std::string& productId, bool consumable, const std::string& clientData,
            SourceType sourceType, const std::string& sourceId);

    const std::string& getId() const { return m_id; }
    const std::string& getProductId() const { return m_productId; }
    bool isConsumable() const { return m_consumable; }
    // One entry per member with a non-empty key: a string member's string,
    // any other member's compact JSON text.
    const std::map<std::string, std::string>& getClientData() const { return m_clientData; }
    const std::string& getClientDataText() const { return m_clientDataText; }
    SourceType getSourceType() const { return m_sourceType; }
    const std::string& getSourceId() const { return m_sourceId; }

private:
    std::string m_id;
    std::string m_productId;
    bool m_consumable;
    std::map<std::string, std::string> m_clientData;
    std::string m_clientDataText;
    SourceType m_sourceType;
    std::string m_sourceId;
};

// The source type of an answer's "sourceType" word, in any case; UNKNOWN
// for any other word.
Voucher::SourceType parseSourceType(const std::string& word);

}  // namespace qcs::wallet
