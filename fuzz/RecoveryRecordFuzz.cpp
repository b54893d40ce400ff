// Any bytes as the recovery record's transactions, read as the payment queue
// reads them at start: each entry becomes a transaction or fails with a JSON
// or state-index failure (the queue sets those aside), nothing else; a
// transaction that was built writes a form that builds it again, equal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/PaymentTransactionListener.h"
#include "cloud/payment/statemap/IndexOutOfBoundsException.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct NoListener : qcs::payment::PaymentTransactionListener {
    void onTransactionChanged(qcs::payment::PaymentTransaction*) override { std::abort(); }
    void finishTransaction(qcs::payment::PaymentTransaction*) override { std::abort(); }
    void confirmTransaction(qcs::payment::PaymentTransaction*) override { std::abort(); }
    void reportPending(qcs::payment::PaymentTransaction*) override { std::abort(); }
    void closePending(qcs::payment::PaymentTransaction*) override { std::abort(); }
    void onStatusChanged(qcs::payment::PaymentTransaction*) override { std::abort(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    util::JSON record;
    try {
        record.parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const util::JSON::JSONException&) {
        return 0;
    }
    if (!record.isObject()) return 0;
    NoListener listener;
    for (const auto& [id, value] : record.getObject()) {
        try {
            lang::Ptr<qcs::payment::PaymentTransaction> t(new qcs::payment::PaymentTransaction(&listener, id, value));
            const std::string form = t->toJSON().toString(0);
            lang::Ptr<qcs::payment::PaymentTransaction> again(
                new qcs::payment::PaymentTransaction(&listener, id, t->toJSON()));
            check(again->toJSON().toString(0) == form);
            check(t->getStateId() >= 0 && t->getStateId() <= 6);
        } catch (const util::JSON::JSONException&) {
        } catch (const statemap::IndexOutOfBoundsException&) {
        }
    }
    return 0;
}
