/*
 * Holds one purchase's data together with its state machine and stands between that machine and
 * the listener. Events go straight into the machine; its actions come back through the methods
 * here, which set the status, run the timer or pass the call on to the listener. The timer closes
 * the loop: when it fires it sends Timeout, and the machine decides whether a server step is
 * repeated. The object is written as JSON and rebuilt from it, without its retry count, timer or
 * voucher id.
 */
#include "cloud/payment/PaymentTransaction.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "cloud/payment/PaymentTransactionListener.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/UUID.h"

namespace qcs::payment {

using util::JSON;

PaymentTransaction::PaymentTransaction(PaymentTransactionListener* listener, const std::string& provider,
                                       const catalog::Product& product)
    : m_listener(listener),
      m_id(pf::UUID().generateUUID()),
      m_provider(provider),
      m_product(product),
      m_fsm(std::make_unique<PaymentTransactionFSM>(*this, PaymentTransactionFSM::Purchasing)) {}

// The machine is built last and only takes over the stored id. No timer runs, so a restored
// transaction stays still until an event such as Timeout reaches it.
PaymentTransaction::PaymentTransaction(PaymentTransactionListener* listener, const std::string& id,
                                       const JSON& json)
    : m_listener(listener),
      m_id(id),
      m_provider(json.getString("provider")),
      m_product(json.get("product")),
      m_receiptId(json.getString("receiptId")) {
    m_status = static_cast<PurchaseInfo::PurchaseStatus>(json.getInt("status"));
    m_purchaseId = json.getString("purchaseId");
    const JSON& receipt = json.get("receipt");
    receipt.checkType(JSON::Object);
    // The id inside the receipt wins over the flat receiptId: "a" outside and "b" inside gives
    // "b".
    if (receipt.hasString("id")) m_receiptId = receipt.getString("id");
    if (receipt.hasObject("data"))
        for (const auto& [key, value] : receipt.getObject("data")) m_data[key] = value.getString();
    const JSON& fsm = json.get("fsm");
    // The number alone decides the state; the stored name is not read back.
    m_fsm = std::make_unique<PaymentTransactionFSM>(*this, fsm.getInt("state"));
}

PaymentTransaction::~PaymentTransaction() {
    // A timer call that runs later finds no subscription.
    m_timerLink = nullptr;
}

JSON PaymentTransaction::toJSON() const {
    // Read first, so that a call in the middle of a transition throws before anything is built.
    const statemap::State& state = m_fsm->getState();
    JSON json(JSON::ObjectType{});
    json["id"] = m_id;
    json["provider"] = m_provider;
    JSON product;
    m_product.toJSON(product);
    json["product"] = std::move(product);
    json["receiptId"] = m_receiptId;
    json["status"] = static_cast<int32_t>(m_status);
    json["purchaseId"] = m_purchaseId;
    JSON fsm(JSON::ObjectType{});
    fsm["state"] = state.getId();
    fsm["name"] = state.getName();
    json["fsm"] = std::move(fsm);
    JSON data(JSON::ObjectType{});
    for (const auto& [key, value] : m_data) data[key] = value;
    JSON receipt(JSON::ObjectType{});
    receipt["id"] = m_receiptId;
    receipt["data"] = std::move(data);
    json["receipt"] = std::move(receipt);
    return json;
}

int PaymentTransaction::getStateId() const {
    return m_fsm->getState().getId();
}

void PaymentTransaction::updateStatus(PurchaseInfo::PurchaseStatus status) {
    m_status = status;
    m_listener->onStatusChanged(this);
}

void PaymentTransaction::UIDismissed() {
    m_fsm->UIDismissed();
}

void PaymentTransaction::Confirm(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId,
                                 const Data& data) {
    m_fsm->Confirm(status, purchaseId, data);
}

void PaymentTransaction::Fail(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId,
                              const Data& data) {
    m_fsm->Fail(status, purchaseId, data);
}

void PaymentTransaction::Close(PurchaseInfo::PurchaseStatus status) {
    m_fsm->Close(status);
}

void PaymentTransaction::ConnectionError() {
    m_fsm->ConnectionError();
}

void PaymentTransaction::Accept() {
    m_fsm->Accept();
}

void PaymentTransaction::Timeout() {
    m_fsm->Timeout();
}

// Runs on entering a state, after the machine has set it, so the listener can call toJSON here.
void PaymentTransaction::notifyChanged() {
    m_listener->onTransactionChanged(this);
}

void PaymentTransaction::finishTransaction() {
    m_listener->finishTransaction(this);
}

void PaymentTransaction::confirmTransaction() {
    m_listener->confirmTransaction(this);
}

void PaymentTransaction::reportPending() {
    m_listener->reportPending(this);
}

void PaymentTransaction::closePending() {
    m_listener->closePending(this);
}

void PaymentTransaction::startTimer(float seconds) {
    m_timerLink = lang::event::listen(m_timerEvent, [this] { onTimer(); });
    m_lastDelay = seconds;
    lang::event::postDelay(seconds, m_timerEvent);
}

void PaymentTransaction::startRetryTimer(float seconds) {
    // With 5 seconds the delays run 5, 10, 20, 40, 80, 160 and then 300, as 5 * 64 = 320 is over
    // the cap. The exponent stops at 16, which keeps the power finite however long the failures go
    // on.
    const float delay = std::min(MAX_RETRY_DELAY, seconds * std::ldexp(1.0f, std::min(m_retries, 16)));
    ++m_retries;
    startTimer(delay);
}

void PaymentTransaction::stopTimer() {
    m_timerLink = nullptr;
}

void PaymentTransaction::reportConnectionError() {
    // The flag is neither cleared nor stored: later failures in this object leave status and
    // listener alone, but a transaction loaded again can report once more.
    if (m_connectionErrorReported) return;
    m_connectionErrorReported = true;
    m_status = PurchaseInfo::CONNECTION_ERROR;
    m_listener->onStatusChanged(this);
}

void PaymentTransaction::onTimer() {
    // The machine's actions may drop the queue's reference meanwhile.
    lang::Ptr<PaymentTransaction> keep(this);
    try {
        m_fsm->Timeout();
    } catch (const std::exception& e) {
        // A timer call runs from the frame loop: nothing may leave it.
        lang::log::write("PaymentQueue", __FILE__, "onTimer", __LINE__, lang::log::LEVEL_ERROR,
                         "transaction timer failed: %s", e.what());
    }
}

}  // namespace qcs::payment
