#pragma once

#include <functional>
#include <map>
#include <string>

#include "cloud/core/Identity.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"

namespace qcs::payment {

// The broker's requests, run on its workers: each sends one request to
// "wallet" "3.0" "paymentBroker/{name}" with a 5000 ms time-out and posts
// (status, answer) to the main thread. status is the HTTP status (200 to
// 299), the cloud failure's code, or -1 for an answer that is no JSON; the
// answer is null after a failure.
class PaymentBrokerImpl : public lang::Object {
public:
    using Callback = std::function<void(int status, const util::JSON& answer)>;
    using Table = std::map<std::string, std::string>;

    static constexpr int TIMEOUT_MS = 5000;

    explicit PaymentBrokerImpl(Identity* identity);

    void getAvailableLimit(const Callback& callback);
    void verify(const std::string& provider, const std::string& productToken, const Table& providerReceipt,
                const Callback& callback);
    void pending(const std::string& provider, const std::string& productToken, const Callback& callback);
    void confirm(const std::string& provider, const std::string& receiptId, const Table& providerReceipt,
                 const Callback& callback);
    void failPending(const std::string& provider, const std::string& receiptId, const Callback& callback);

    void get(const std::string& pathName, const Callback& callback);
    void post(const std::string& pathName, const util::JSON& body, const Callback& callback);

    // An account identity (a qcs::IdentityLevel2), not a device one.
    bool hasAccountIdentity() const;

private:
    // Sends, reads and posts; whatever fails becomes a status.
    template <class Send>
    void send(const char* function, const Send& request, const Callback& callback);

    const lang::Ptr<Identity> m_identity;
};

}  // namespace qcs::payment
