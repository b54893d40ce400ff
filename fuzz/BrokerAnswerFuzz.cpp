// Any bytes as a payment broker answer, with the first byte choosing the
// HTTP status: the purchase handler always gives one of its four verdicts,
// never throws, and takes the limit only from a 200 answer's number.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/payment/CloudPurchaseHandler.h"
#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/PaymentTransactionListener.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/util/JSON.h"

namespace {

// Turns one input into a broker reply and pushes it through both answer readers of the purchase
// handler, aborting when a result breaks a rule. The first byte selects an entry of STATUSES and
// the remaining bytes are parsed as the JSON body; text that does not parse ends the run early.
// The handler reports through callbacks, whose values are captured in locals and checked once each
// call has returned.
void check(bool condition) {
    if (!condition) std::abort();
}

struct NoListener : qcs::payment::PaymentTransactionListener {
    void onTransactionChanged(qcs::payment::PaymentTransaction*) override {}
    void finishTransaction(qcs::payment::PaymentTransaction*) override {}
    void confirmTransaction(qcs::payment::PaymentTransaction*) override {}
    void reportPending(qcs::payment::PaymentTransaction*) override {}
    void closePending(qcs::payment::PaymentTransaction*) override {}
    void onStatusChanged(qcs::payment::PaymentTransaction*) override {}
};

// 200 fills four of the twelve slots, so about a third of the first bytes reach the 200 case; a
// byte of 16 gives index 4, hence 201.
const int STATUSES[] = {200, 200, 200, 200, 201, 401, 404, 408, 429, 430, 500, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int status = STATUSES[data[0] % (sizeof(STATUSES) / sizeof(STATUSES[0]))];
    util::JSON answer;
    try {
        answer.parse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const util::JSON::JSONException&) {
        return 0;  // the broker hands such an answer on as -1 and null
    }
    // Static because the transaction is given its address: the listener outlives the transaction
    // of each run.
    static NoListener listener;
    util::JSON productJson(util::JSON::ObjectType{});
    productJson["productId"] = "p";
    productJson["productType"] = "CONSUMABLE";
    lang::Ptr<qcs::payment::PaymentTransaction> t(
        new qcs::payment::PaymentTransaction(&listener, "iOSStore", qcs::catalog::Product(productJson)));
    lang::Ptr<qcs::payment::CloudPurchaseHandler> handler(
        new qcs::payment::CloudPurchaseHandler(new qcs::payment::PaymentBroker(nullptr)));
    // -1 lies outside 0 to 3, so a handler that returned without calling back would fail the range
    // check below.
    int verdict = -1;
    float limit = 0;
    handler->onBrokerResponse(status, answer, t,
                              [&](lang::Ptr<qcs::payment::PaymentTransaction>, qcs::payment::TransactionStatus v,
                                  float l) {
                                  verdict = v;
                                  limit = l;
                              });
    check(verdict >= 0 && verdict <= 3);
    if (status != 200) check(limit == qcs::payment::CloudPurchaseHandler::INITIAL_LIMIT);
    float kept = 0;
    handler->onAvailableLimit(status, answer, [&](float l) { kept = l; });
    if (status != 200) check(kept == qcs::payment::CloudPurchaseHandler::INITIAL_LIMIT);
    return 0;
}
