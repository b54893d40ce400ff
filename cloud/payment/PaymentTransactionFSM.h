#pragma once

#include <map>
#include <string>

#include "cloud/payment/PurchaseInfo.h"
#include "cloud/payment/statemap/FSMContext.h"
#include "cloud/payment/statemap/State.h"

namespace qcs::payment {

class PaymentTransaction;

// What happens to one purchase transaction after each piece of news: the
// store's result, the server's answers, a connection failure, a timer, the
// closing of the store's purchase sheet. The states are process-wide
// objects with the ids and names below (the names go into the transaction's
// stored form); the transitions are written out per event, each state's row
// as one case.
class PaymentTransactionFSM : public statemap::FSMContext {
public:
    enum StateId : int {
        Purchasing = 0,
        Pending = 1,
        PendingAccepted = 2,
        WaitingAccept = 3,
        ClosingPending = 4,
        Confirming = 5,
        Closed = 6,
    };
    using Data = std::map<std::string, std::string>;

    // Starts in the state of that id without running its entry action.
    // Throws statemap::IndexOutOfBoundsException for an id outside 0 to 6.
    PaymentTransactionFSM(PaymentTransaction& owner, int stateId);
    ~PaymentTransactionFSM() override;

    // The state of an id ("Transaction::Purchasing" ...); throws
    // statemap::IndexOutOfBoundsException ("index out of bounds", id, 0, 6).
    static const statemap::State& stateById(int id);

    // Runs the current state's entry action.
    virtual void enterCurrentState();

    // The events. Each throws statemap::TransitionUndefinedException when
    // the current state does not handle it (nothing changes then), and
    // statemap::StateUndefinedException while a transition runs.
    void Accept();
    void Close(PurchaseInfo::PurchaseStatus status);
    void Confirm(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId, const Data& data);
    void ConnectionError();
    void Fail(PurchaseInfo::PurchaseStatus status, const std::string& purchaseId, const Data& data);
    void Timeout();
    void UIDismissed();

private:
    int current() const { return getState().getId(); }
    void enterState(int id);
    void exitState(int id);
    // Exit, actions, new state, entry; when an action throws, the target is
    // set all the same and the error passes on without the entry action.
    template <class Actions>
    void external(int target, Actions actions);
    // Actions only; the state is set again also when one throws.
    template <class Actions>
    void internal(Actions actions);
    [[noreturn]] void undefinedEvent(const char* event) const;
    // Confirm (bought) and Fail: the store's result, which differs only in
    // Purchasing.
    void storeResult(const char* event, bool bought, PurchaseInfo::PurchaseStatus status,
                     const std::string& purchaseId, const Data& data);

    PaymentTransaction& m_owner;
};

}  // namespace qcs::payment
