#pragma once

#include <map>
#include <memory>
#include <string>

#include "cloud/payment/PaymentTransactionFSM.h"
#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"
#include "engine/util/JSON.h"

namespace qcs::payment {

class PaymentTransactionListener;

// One purchase from the moment it starts until the store and the server are
// both done with it: who sells, what is sold, what the store and the server
// answered, and the state machine that decides what happens next. It writes
// itself as the JSON the payment queue keeps in its recovery record. Main
// thread only; held by lang::Ptr.
class PaymentTransaction : public lang::Object {
public:
    using Data = std::map<std::string, std::string>;

    // A new purchase: a fresh id, status FAILED, state Purchasing.
    PaymentTransaction(PaymentTransactionListener* listener, const std::string& provider,
                       const catalog::Product& product);
    // A stored one, under the record's key id, put straight into its stored
    // state (no entry action runs). Throws util::JSON::JSONException for a
    // missing or mistyped member and statemap::IndexOutOfBoundsException
    // for a state id outside 0 to 6.
    PaymentTransaction(PaymentTransactionListener* listener, const std::string& id, const util::JSON& json);
    ~PaymentTransaction() override;
    PaymentTransaction(const PaymentTransaction&) = delete;
    PaymentTransaction& operator=(const PaymentTransaction&) = delete;

    // The stored form; throws statemap::StateUndefinedException while a
    // transition's actions run.
    util::JSON toJSON() const;
    int getStateId() const;

    const std::string& getId() const { return m_id; }
    void setId(const std::string& id) { m_id = id; }
    const std::string& getProvider() const { return m_provider; }
    const catalog::Product& getProduct() const { return m_product; }
    const std::string& getReceiptId() const { return m_receiptId; }
    void setReceiptId(const std::string& id) { m_receiptId = id; }
    PurchaseInfo::PurchaseStatus getStatus() const { return m_status; }
    // Silently: nobody hears of it.
    void setStatus(PurchaseInfo::PurchaseStatus status) { m_status = status; }
    const std::string& getPurchaseId() const { return m_purchaseId; }
    void setPurchaseId(const std::string& id) { m_purchaseId = id; }
    const std::string& getVoucherId() const { return m_voucherId; }
    void setVoucherId(const std::string& id) { m_voucherId = id; }
    const Data& getData() const { return m_data; }
    void setData(const Data& data) { m_data = data; }
    // Sets the status and tells the listener.
    void updateStatus(PurchaseInfo::PurchaseStatus status);

    // The events; each goes to the state machine (see there for its errors).
    void UIDismissed();
    void Confirm(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId, const Data& data);
    void Fail(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId, const Data& data);
    void Close(PurchaseInfo::PurchaseStatus status);
    void ConnectionError();
    void Accept();
    void Timeout();

    // The state machine's actions.
    void notifyChanged();
    void finishTransaction();
    void confirmTransaction();
    void reportPending();
    void closePending();
    // Sends Timeout after seconds of frame time, unless stopped first.
    void startTimer(float seconds);
    // The timer of a server call to repeat: seconds the first time, then
    // twice as long after each further failure in a row, up to MAX_RETRY_DELAY.
    void startRetryTimer(float seconds);
    void resetRetries() { m_retries = 0; }
    void stopTimer();
    // The status becomes CONNECTION_ERROR and the listener hears of it, once
    // per transaction object.
    void reportConnectionError();

    bool isTimerRunning() const { return static_cast<bool>(m_timerLink); }
    // The delay of the last timer started (seconds).
    float lastTimerDelay() const { return m_lastDelay; }

    static constexpr float MAX_RETRY_DELAY = 300.0f;

private:
    void onTimer();

    lang::event::Event<void()> m_timerEvent;
    PaymentTransactionListener* m_listener;
    std::string m_id;
    std::string m_provider;
    std::string m_voucherId;
    catalog::Product m_product;
    std::string m_receiptId;
    std::unique_ptr<PaymentTransactionFSM> m_fsm;
    PurchaseInfo::PurchaseStatus m_status = PurchaseInfo::FAILED;
    std::string m_purchaseId;
    Data m_data;
    lang::Ptr<lang::event::Link> m_timerLink;
    bool m_connectionErrorReported = false;
    int m_retries = 0;
    float m_lastDelay = 0.0f;
};

}  // namespace qcs::payment
