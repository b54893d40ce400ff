/*
 * Puts each broker request on a worker so that the caller never waits for the network. The public
 * methods pack their arguments and the callback into a work function, and run starts it with a
 * counted reference to the implementation. The requests themselves are made by PaymentBrokerImpl,
 * which also receives the callback.
 */
#include "cloud/payment/PaymentBroker.h"

#include <utility>

#include "cloud/payment/WorkerThread.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

PaymentBroker::PaymentBroker(Identity* identity) : m_impl(new PaymentBrokerImpl(identity)) {}

PaymentBroker::~PaymentBroker() = default;

// The worker gets a copy of the pointer, not this, so it does not depend on the broker's lifetime.
// The callback must not be empty, since the failure path calls it unchecked.
void PaymentBroker::run(std::function<void(PaymentBrokerImpl&)> work, const Callback& callback) {
    lang::Ptr<PaymentBrokerImpl> impl = m_impl;
    startWorker([impl, work = std::move(work)] { work(*impl); },
                [callback](const std::string& message) {
                    lang::log::write("PaymentBroker", __FILE__, "run", __LINE__, lang::log::LEVEL_WARNING,
                                     "payment broker request failed: '%s'", message.c_str());
                    // Posted rather than called directly, so that the caller is not re-entered
                    // from inside its own request.
                    postToMain([callback] { callback(-1, util::JSON()); });
                });
}

void PaymentBroker::getAvailableLimit(const Callback& callback) {
    run([callback](PaymentBrokerImpl& impl) { impl.getAvailableLimit(callback); }, callback);
}

void PaymentBroker::verify(const std::string& provider, const std::string& productToken,
                           const Table& providerReceipt, const Callback& callback) {
    // [=] copies the strings, the table and the callback, because the caller's references may be
    // gone when the worker runs.
    run([=](PaymentBrokerImpl& impl) { impl.verify(provider, productToken, providerReceipt, callback); },
        callback);
}

void PaymentBroker::pending(const std::string& provider, const std::string& productToken,
                            const Callback& callback) {
    run([=](PaymentBrokerImpl& impl) { impl.pending(provider, productToken, callback); }, callback);
}

void PaymentBroker::confirm(const std::string& provider, const std::string& receiptId,
                            const Table& providerReceipt, const Callback& callback) {
    run([=](PaymentBrokerImpl& impl) { impl.confirm(provider, receiptId, providerReceipt, callback); }, callback);
}

void PaymentBroker::failPending(const std::string& provider, const std::string& receiptId,
                                const Callback& callback) {
    run([=](PaymentBrokerImpl& impl) { impl.failPending(provider, receiptId, callback); }, callback);
}

}  // namespace qcs::payment
