#pragma once

#include <functional>
#include <map>
#include <string>

#include "cloud/payment/PaymentBrokerImpl.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace qcs::payment {

// The client of the server side of purchases (the wallet's payment broker):
// each operation sends one authenticated request from a detached worker of
// its own and returns at once; its callback runs once, later, on the main
// thread, with the HTTP status and the parsed answer (see
// PaymentBrokerImpl). The broker takes no decision on the answer. Workers
// hold the implementation by reference count, so the broker may go first.
class PaymentBroker : public lang::Object {
public:
    using Callback = PaymentBrokerImpl::Callback;
    using Table = PaymentBrokerImpl::Table;

    explicit PaymentBroker(Identity* identity);
    ~PaymentBroker() override;

    // GET "availableLimit".
    void getAvailableLimit(const Callback& callback);
    // POST "purchase" for an account identity, "verify" otherwise.
    void verify(const std::string& provider, const std::string& productToken, const Table& providerReceipt,
                const Callback& callback);
    // POST "pending" for an account identity; otherwise nothing is sent and
    // the callback gets 200 and a null answer.
    void pending(const std::string& provider, const std::string& productToken, const Callback& callback);
    void confirm(const std::string& provider, const std::string& receiptId, const Table& providerReceipt,
                 const Callback& callback);
    void failPending(const std::string& provider, const std::string& receiptId, const Callback& callback);

    bool hasAccountIdentity() const { return m_impl->hasAccountIdentity(); }

private:
    // Runs work on a worker; a worker that cannot start reports -1.
    void run(std::function<void(PaymentBrokerImpl&)> work, const Callback& callback);

    lang::Ptr<PaymentBrokerImpl> m_impl;
};

}  // namespace qcs::payment
