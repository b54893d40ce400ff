/*
 * Sends the payment broker's requests, one HTTP exchange per call, and hands each outcome to the
 * callback on the main thread. The named operations choose a path and shape a JSON body, get and
 * post wrap these in a lambda, and send runs the lambda and turns its response or exception into a
 * status and an answer. The identity is the only state: it goes with each request and also decides
 * how purchases are verified. The exchange runs on the calling thread, so a caller waits until it
 * ends.
 */
#include "cloud/payment/PaymentBrokerImpl.h"

#include <exception>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/JsonBody.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/payment/WorkerThread.h"
#include "engine/lang/Log.h"

namespace qcs::payment {

using util::JSON;

namespace {

// Every member a string, also for an empty table (an empty object then).
JSON tableJSON(const PaymentBrokerImpl::Table& table) {
    JSON object(JSON::ObjectType{});
    for (const auto& [key, value] : table) object[key] = value;
    return object;
}

// Shared by get and post, so that the path prefix and the time-out are the same for both.
HalvernRequest brokerRequest(const std::string& pathName) {
    HalvernRequest request("wallet", "3.0", "paymentBroker/" + pathName);
    request.setTimeout(PaymentBrokerImpl::TIMEOUT_MS);
    return request;
}

}  // namespace

PaymentBrokerImpl::PaymentBrokerImpl(Identity* identity) : m_identity(identity) {}

bool PaymentBrokerImpl::hasAccountIdentity() const {
    // A null identity makes the cast give null as well, and so counts as no account.
    return dynamic_cast<IdentityLevel2*>(m_identity.get()) != nullptr;
}

void PaymentBrokerImpl::getAvailableLimit(const Callback& callback) {
    get("availableLimit", callback);
}

void PaymentBrokerImpl::verify(const std::string& provider, const std::string& productToken,
                               const Table& providerReceipt, const Callback& callback) {
    JSON body(JSON::ObjectType{});
    body["productToken"] = productToken;
    body["provider"] = provider;
    body["providerReceipt"] = tableJSON(providerReceipt);
    // One body serves two broker functions: "purchase" for an account, "verify" for any other
    // identity.
    post(hasAccountIdentity() ? "purchase" : "verify", body, callback);
}

void PaymentBrokerImpl::pending(const std::string& provider, const std::string& productToken,
                                const Callback& callback) {
    // The empty success is posted rather than called in place, so the callback runs on the main
    // thread just as after a real request.
    if (!hasAccountIdentity()) {
        // Only accounts report pending purchases; nothing is sent.
        postToMain([callback] { callback(200, JSON()); });
        return;
    }
    JSON body(JSON::ObjectType{});
    body["productToken"] = productToken;
    body["provider"] = provider;
    post("pending", body, callback);
}

void PaymentBrokerImpl::confirm(const std::string& provider, const std::string& receiptId,
                                const Table& providerReceipt, const Callback& callback) {
    JSON body(JSON::ObjectType{});
    body["provider"] = provider;
    body["providerReceipt"] = tableJSON(providerReceipt);
    body["receiptId"] = receiptId;
    post("confirm", body, callback);
}

void PaymentBrokerImpl::failPending(const std::string& provider, const std::string& receiptId,
                                    const Callback& callback) {
    JSON body(JSON::ObjectType{});
    body["provider"] = provider;
    body["receiptId"] = receiptId;
    post("failPending", body, callback);
}

template <class Send>
void PaymentBrokerImpl::send(const char* function, const Send& request, const Callback& callback) {
    int status = -1;
    JSON answer;
    try {
        net::HttpResponse response = request();
        answer.parse(response.body);
        status = response.status;
    } catch (const CloudServiceException& e) {
        // The failure's text is the broker's answer (receipts, vouchers):
        // only its status is logged.
        lang::log::write("PaymentBroker", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING,
                         "payment broker request failed: %d", e.getErrorCode());
        status = e.getErrorCode();
        answer = JSON();
    } catch (const JSON::JSONException&) {
        lang::log::write("PaymentBroker", __FILE__, function, __LINE__, lang::log::LEVEL_ERROR,
                         "response JSON parsing failed");
        status = -1;
        // Drops whatever parse may have filled in before it threw, so a failure comes with a null
        // answer.
        answer = JSON();
    } catch (const std::exception& e) {
        // Anything else is a failed request too: the verdict must come.
        lang::log::write("PaymentBroker", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING,
                         "payment broker request failed: '%s'", e.what());
        status = -1;
        answer = JSON();
    }
    // Captured by value, because the locals may be gone by the time the main thread runs this.
    postToMain([callback, status, answer] { callback(status, answer); });
}

void PaymentBrokerImpl::get(const std::string& pathName, const Callback& callback) {
    // A reference of its own keeps the identity alive until the exchange is over.
    lang::Ptr<Identity> identity = m_identity;
    send(
        "get",
        [&] { return AuthenticatedHttpClient().get(identity.get(), brokerRequest(pathName), 0); }, callback);
}

void PaymentBrokerImpl::post(const std::string& pathName, const JSON& body, const Callback& callback) {
    // The lambda below may capture this and the arguments by reference, because send runs it
    // before returning.
    lang::Ptr<Identity> identity = m_identity;
    send(
        "post",
        [&] {
            HalvernRequest request = brokerRequest(pathName);
            request.setBody(JsonBody(body));
            return AuthenticatedHttpClient().post(identity.get(), request, 0, 0);
        },
        callback);
}

}  // namespace qcs::payment
