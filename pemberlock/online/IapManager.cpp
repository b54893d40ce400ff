/*
 * Gives the scripts a "Payment" table whose methods drive the cloud library's payment object. The
 * constructor starts a set-up thread that makes this object under m_mutex, and the script methods
 * fetch it through readyPayment, which yields null until it exists. Without it they answer with a
 * failure or an empty value. Results come back as callbacks on the table or as events through the
 * game, and refusals mostly pass through the event queue so that they arrive after the script's
 * own call has returned. The destructor first disarms the queued calls, then joins the thread,
 * then drops the payment object.
 */
#include "pemberlock/online/IapManager.h"

#include <exception>
#include <mutex>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/pf/SimStore.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/ScriptCallback.h"

using qcs::payment::Payment;
using qcs::payment::PurchaseInfo;

namespace {

// A callback of the "Payment" table (not of the game's environment).
const char* const INIT_FAILED_CALLBACK = "onInitPaymentProvidersFailed";

// One hook for all managers. As a function-local static it is built on first use, so it does not
// depend on the order in which other globals are initialised.
std::function<void()>& setupHook() {
    static std::function<void()> hook;
    return hook;
}

// A cloud failure's text may be the service's whole answer: only its code
// goes to the log.
void logFailure(const char* function, int line, const char* what, int code) {
    lang::log::write("", __FILE__, function, line, lang::log::LEVEL_ERROR, "IapManager::%s failed: %d", what, code);
}

// The scripts' string under key of the table (raw); "" for anything else.
std::string rawString(lua::LuaTable& table, const char* key) {
    lua_State* L = table.getState()->getInterpreter();
    lua::LuaStackGuard guard(L);
    table.push();
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    // The type is tested first because lua_tolstring would also accept a number and convert it in
    // place. The text is copied with its length, so embedded zero bytes survive, and before the
    // guard gives up the stack slot that keeps it alive.
    if (lua_type(L, -1) != LUA_TSTRING) return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return std::string(text, length);
}

}  // namespace

IapManager::IapManager(const std::string&, bool, lua::LuaState* state, OnlineGame* game,
                       QuilmCloudManager* cloudManager)
    : lua::LuaObject(state),
      m_state(state),
      m_game(game),
      m_cloudManager(cloudManager),
      m_life(std::make_shared<IapManager*>(this)) {
    // Read before the thread starts and handed over by value, so that createPayment has no need to
    // touch the Lua state from another thread.
    const std::string bundleId = rawString(game->getScriptObject(), "cloudCatalogBundleId");
    // The store is made here, on the main thread, before the set-up thread
    // would bring it into being (it reads the bundle and keeps observers).
    (void)pf::SimStore::get();
    IapManager* self = this;
    // The thread works on the bare pointer. This holds because the destructor joins it before any
    // member goes away, and because m_cloudManager is already set by the initialiser list.
    m_setupThread = new lang::Thread(lang::Functor([self, bundleId] { self->createPayment(bundleId); }), true);

    // The first argument is the name the scripts use, and it does not always match the method:
    // iapGetItemCount leads to getAvailableItemCount. Calls made while the set-up thread still
    // works are fine, as they get a null from readyPayment.
    registerMethod("iapBuyItem", this, &IapManager::buyItem);
    registerMethod("iapRedeemCode", this, &IapManager::redeemCode);
    registerMethod("iapRestoreItems", this, &IapManager::restoreItems);
    registerMethod("iapInitPaymentProviders", this, &IapManager::iapInitPaymentProviders);
    registerMethod("iapGetItemCount", this, &IapManager::getAvailableItemCount);
    registerMethod("getIapProducts", this, &IapManager::getIapProducts);
    registerMethod("iapIsAllowed", this, &IapManager::isIapAllowed);
    registerMethod("iapHasPaymentProvider", this, &IapManager::hasPaymentProvider);
    registerMethod("iapIsEnabled", this, &IapManager::isIapEnabled);
    registerMethod("iapSupportsAutomaticRestore", this, &IapManager::supportsAutomaticRestore);
    registerMethod("iapGetPurchaseLimit", this, &IapManager::getPurchaseLimit);
    registerMethod("verifyReward", this, &IapManager::verifyReward);
    state->getGlobals()->set("Payment", static_cast<const lua::LuaTable&>(*this));
}

// The order matters. Clearing the shared pointer first turns calls still waiting in the queue into
// no-ops, and the thread must have ended before m_payment and m_cloudManager are cleared, since
// createPayment uses both.
IapManager::~IapManager() {
    *m_life = nullptr;
    m_setupThread = nullptr;  // joins
    // The payment object drops the results that arrive after it.
    m_payment.reset();
    m_cloudManager = nullptr;
}

// The set-up thread reads the hook with no lock shared with this setter, so set it before a
// manager is constructed.
void IapManager::setSetupHook(std::function<void()> hook) {
    setupHook() = std::move(hook);
}

// Runs on the set-up thread and keeps m_mutex for the whole creation. A readyPayment call in that
// time fails its tryLock and reports no payment object, so a half-finished state is not seen.
void IapManager::createPayment(const std::string& bundleId) {
    // Whatever fails here leaves the manager without a payment object (the
    // scripts get the answers of a store that is not there), never a lock
    // held or a process ended.
    std::lock_guard<lang::Mutex> lock(m_mutex);
    try {
        // Called inside the try, so a hook that throws a std::exception ends like any other failed
        // set-up.
        if (setupHook()) setupHook()();
        qcs::HalvernIdentity* identity = m_cloudManager->getCloudConfiguration()->getHalvernIdentity();
        if (!identity || !identity->getIdentityLevel2()) {
            lang::log::write("", __FILE__, "createPayment", __LINE__, lang::log::LEVEL_INFO,
                             "IapManager: no cloud account, purchases are not available");
            return;
        }
        m_payment = std::make_unique<Payment>(identity->getIdentityLevel2(), bundleId, "");
    } catch (const std::exception& e) {
        m_payment.reset();
        // Exceptions that are not the cloud library's carry no code of that kind and are logged as
        // -1.
        const auto* cloud = dynamic_cast<const qcs::CloudServiceException*>(&e);
        logFailure("createPayment", __LINE__, "createPayment", cloud ? cloud->getErrorCode() : -1);
    }
}

// Uses tryLock so that a script call does not wait for the set-up thread. Null means either "still
// being made" or "could not be made", and callers cannot tell which. The pointer stays usable
// after the unlock because m_payment changes only in createPayment, which runs once, and in the
// destructor.
Payment* IapManager::readyPayment() {
    if (!m_mutex.tryLock()) return nullptr;
    Payment* payment = m_payment.get();
    m_mutex.unlock();
    return payment;
}

template <class... A>
void IapManager::callback(const char* name, const A&... arguments) {
    callScriptCallback(*this, "Payment", name, arguments...);
}

void IapManager::sendScriptEvent(const std::string& eventName, const lua::LuaTable& details) {
    // The game logs a failure of the scripts' handler itself.
    m_game->notifyEventManager(eventName, details);
}

// Queues fn with no delay. The closure holds a weak pointer to a cell containing the manager's
// address, not the manager itself. Both tests are needed: the lock fails once the cell is freed,
// and the address in it is null from the start of the destructor.
void IapManager::later(std::function<void(IapManager&)> fn) {
    std::weak_ptr<IapManager*> life = m_life;
    lang::event::enqueue(0.0f, [life, fn = std::move(fn)] {
        auto held = life.lock();
        if (held && *held) fn(**held);
    });
}

// --- provider selection ---

void IapManager::iapInitPaymentProviders() {
    Payment* payment = readyPayment();
    if (!payment) {
        // Inside the script's own call: its failure is the script's.
        call(INIT_FAILED_CALLBACK);
        m_hasPaymentProvider = false;
        return;
    }
    // A provider already selected is kept: a repeated call starts nothing and brings the scripts
    // no second callback.
    if (m_hasPaymentProvider) return;
    const Payment::ErrorStatus started = payment->initialize(
        [this](const std::string& id) { onProviderSelected(id); },
        [this](int code, const std::string& message) { onInitializationFailure(code, message); },
        [this](const PurchaseInfo& purchase) { onPurchaseStatus(purchase); });
    // Busy: the initialisation already running answers.
    if (started != Payment::SUCCESS && started != Payment::ERROR_BUSY) {
        // A start that was refused takes the same path as one that fails later, but from the
        // queue, after the script's call has returned.
        later([started](IapManager& self) {
            self.onInitializationFailure(started, "The payment system did not start.");
        });
    }
}

// The flag is set before anyone is told, so a script that calls iapInitPaymentProviders again from
// its callback does not start a second initialisation.
void IapManager::onProviderSelected(const std::string& providerId) {
    m_hasPaymentProvider = true;
    lang::event::post(PAYMENT_PROVIDER_SELECTED, providerId);
    callback("onPaymentProviderSelected", providerId);
    Payment* payment = readyPayment();
    // The value is a set of bits, hence the mask. This restore is not asked for by the scripts,
    // yet they hear its onRestoreDone like that of their own.
    if (payment && (payment->supportsAutomaticRestore() & Payment::RESTORES_AUTOMATICALLY)) restoreItems();
}

// The code ends in the log: the scripts' callback gets no arguments.
void IapManager::onInitializationFailure(int code, const std::string&) {
    logFailure("onInitializationFailure", __LINE__, "initialization", code);
    callback(INIT_FAILED_CALLBACK);
    m_hasPaymentProvider = false;
}

void IapManager::onPurchaseStatus(const PurchaseInfo& purchase) {
    callback("onPurchaseStatusPaymentNewChanged", purchase.getProductId(), static_cast<int>(purchase.getStatus()),
             purchase.getReceiptId());
}

// --- purchases ---

void IapManager::reportBuyFailed(const std::string& productId) {
    // A refused purchase looks to the scripts like a real status change: the same callback with
    // the product id, FAILED and an empty receipt id.
    later([productId](IapManager& self) {
        self.callback("onPurchaseStatusPaymentNewChanged", productId, static_cast<int>(PurchaseInfo::FAILED),
                      std::string());
    });
}

void IapManager::buyItem(std::string productId) {
    Payment* payment = readyPayment();
    if (!payment) return reportBuyFailed(productId);
    std::vector<qcs::catalog::Product> catalog;
    try {
        catalog = payment->getCatalog();
    } catch (const qcs::CloudServiceException& e) {
        logFailure("buyItem", __LINE__, "buyItem getCatalog", e.getErrorCode());
        return reportBuyFailed(productId);
    }
    for (const qcs::catalog::Product& product : catalog) {
        if (product.getId() != productId) continue;
        // The first two handlers do nothing on purpose: the scripts follow the purchase through
        // the status handler alone.
        const Payment::ErrorStatus result = payment->buy(
            product, [](const PurchaseInfo&) {}, [](int, const PurchaseInfo&) {},
            [this](const PurchaseInfo& purchase) { onPurchaseStatus(purchase); });
        if (result != Payment::SUCCESS) {
            lang::log::write("", __FILE__, "buyItem", __LINE__, lang::log::LEVEL_ERROR, "IapManager::buyItem failed: %i",
                             static_cast<int>(result));
            // The payment system reports a product its store does not sell
            // as a failed purchase itself.
            if (result != Payment::ERROR_PRODUCT_NOT_AVAILABLE) reportBuyFailed(productId);
        }
        // Ends the search at the first product with this id, so the failure below is reached only
        // when none matched.
        return;
    }
    lang::log::write("", __FILE__, "buyItem", __LINE__, lang::log::LEVEL_ERROR,
                     "IapManager::buyItem failed item doesn't exist in catalog.");
    reportBuyFailed(productId);
}

void IapManager::restoreItems() {
    Payment* payment = readyPayment();
    // Shared by the three refusals: no payment object, a restore that did not start, and a cloud
    // exception. The scripts see a plain false and not the cause.
    auto refused = [this] { later([](IapManager& self) { self.callback("onRestoreDone", false); }); };
    if (!payment) return refused();
    try {
        // The text given to the success handler is dropped. Restored purchases reach the scripts
        // one by one through onPurchaseStatus, and onRestoreDone carries just the outcome.
        const Payment::ErrorStatus result = payment->restore(
            [this](const std::string&) { callback("onRestoreDone", true); },
            [this](int, const std::string&) { callback("onRestoreDone", false); },
            [this](const PurchaseInfo& purchase) { onPurchaseStatus(purchase); });
        if (result != Payment::SUCCESS) refused();
    } catch (const qcs::CloudServiceException& e) {
        logFailure("restoreItems", __LINE__, "restoreItems", e.getErrorCode());
        refused();
    }
}

void IapManager::redeemCode(std::string code) {
    Payment* payment = readyPayment();
    // onCodeRedeemed takes a result, the code and a voucher id. Success is 0 with the voucher id,
    // while a refusal is the error number with the code as entered and an empty voucher id.
    auto refused = [this, code](int result) {
        later([code, result](IapManager& self) { self.callback("onCodeRedeemed", result, code, std::string()); });
    };
    if (!payment) return refused(Payment::ERROR_NOT_INITIALIZED);
    try {
        const Payment::ErrorStatus result = payment->redeem(
            code,
            [this](const std::string& redeemed, const std::string& voucherId) {
                callback("onCodeRedeemed", 0, redeemed, voucherId);
            },
            [this, code](int error, const std::string&) { callback("onCodeRedeemed", error, code, std::string()); });
        if (result != Payment::SUCCESS) refused(result);
    } catch (const qcs::CloudServiceException& e) {
        // An exception is answered by this event, sent within the script's own call, and not by
        // onCodeRedeemed. Its "errorcode" holds the exception's text, unlike the numeric
        // "errorCode" of verifyReward.
        lua::LuaTable details(m_state);
        details.set("errorcode", std::string(e.what()));
        sendScriptEvent("EID_PAYMENT_SYSTEM_NOT_INITIALISED", details);
    }
}

// --- reward rules ---

const char* IapManager::rewardErrorName(int code) {
    // The names go to the scripts as "errorName", so changing one changes what they compare
    // against. Codes not listed here share REWARD_OTHER_ERROR.
    switch (code) {
        case Payment::SUCCESS: return "REWARD_OK";
        case Payment::REWARD_RATE_LIMIT_EXCEEDED: return "REWARD_RATE_LIMIT_EXCEEDED";
        case Payment::REWARD_RULE_NOT_FOUND: return "REWARD_RULE_NOT_FOUND";
        case Payment::REWARD_PRODUCT_NOT_FOUND: return "REWARD_PRODUCT_NOT_FOUND";
        default: return "REWARD_OTHER_ERROR";
    }
}

bool IapManager::verifyReward(std::string ruleId) {
    Payment* payment = readyPayment();
    if (!payment) return false;
    // The return value tells whether the check started, and the verdict follows as one of the two
    // events. Both handlers keep a copy of ruleId and send it back, so the scripts can match an
    // answer to its rule when several checks run.
    const Payment::ErrorStatus result = payment->verifyRewardRule(
        ruleId,
        [this, ruleId](const std::string& productId, int timeout) {
            lua::LuaTable details(m_state);
            details.set("rewardRule", ruleId);
            details.set("productId", productId);
            details.set("timeout", static_cast<double>(timeout));
            sendScriptEvent("EID_PAYMENT_VERIFY_REWARD_DONE", details);
        },
        [this, ruleId](int code, const std::string& message) {
            lua::LuaTable details(m_state);
            details.set("rewardRule", ruleId);
            details.set("errorCode", static_cast<double>(code));
            details.set("message", message);
            details.set("errorName", std::string(rewardErrorName(code)));
            sendScriptEvent("EID_PAYMENT_VERIFY_REWARD_ERROR", details);
        });
    // A check that did not start sends no event: the scripts learn it here.
    return result == Payment::SUCCESS;
}

// --- the store's answers ---

int IapManager::getAvailableItemCount() {
    // 0 stands for an empty catalog, a payment object that is not there and a failed read alike.
    Payment* payment = readyPayment();
    if (!payment) return 0;
    try {
        return static_cast<int>(payment->getCatalog().size());
    } catch (const qcs::CloudServiceException& e) {
        logFailure("getAvailableItemCount", __LINE__, "getAvailableItemCount getCatalog", e.getErrorCode());
        return 0;
    }
}

// The result is keyed by product id, so of two products with the same id the later one remains,
// whereas buyItem takes the first. A cloud exception leaves the table as far as it was filled,
// which is empty when getCatalog itself throws.
lua::LuaTable IapManager::getIapProducts() {
    lua::LuaTable products(m_state);
    Payment* payment = readyPayment();
    if (!payment) return products;
    try {
        for (const qcs::catalog::Product& product : payment->getCatalog()) {
            lua::LuaTable entry(m_state);
            entry.set("id", product.getId());
            entry.set("name", product.getName());
            entry.set("description", product.getDescription());
            entry.set("price", product.getPrice());
            lua::LuaTable clientData(m_state);
            for (const auto& [key, value] : product.getClientData()) clientData.set(key, value);
            entry.set("clientData", clientData);
            products.set(product.getId(), entry);
        }
    } catch (const qcs::CloudServiceException& e) {
        logFailure("getIapProducts", __LINE__, "getIapProducts getCatalog", e.getErrorCode());
    }
    return products;
}

bool IapManager::isIapAllowed() {
    // The provider list is asked of the class and not of the object, so the presence of a payment
    // object has to be tested separately.
    if (!readyPayment()) return false;
    return !Payment::getAvailableProviders().empty();
}

bool IapManager::isIapEnabled() {
    Payment* payment = readyPayment();
    if (!payment) return false;
    try {
        return payment->isEnabled();
    } catch (const qcs::CloudServiceException& e) {
        // The exception stops here, and the script's call gets a plain false.
        logFailure("isIapEnabled", __LINE__, "isIapEnabled", e.getErrorCode());
        return false;
    }
}

bool IapManager::supportsAutomaticRestore() {
    Payment* payment = readyPayment();
    if (!payment) return false;
    try {
        return (payment->supportsAutomaticRestore() & Payment::RESTORES_AUTOMATICALLY) != 0;
    } catch (const qcs::CloudServiceException& e) {
        logFailure("supportsAutomaticRestore", __LINE__, "supportsAutomaticRestore", e.getErrorCode());
        return false;
    }
}

float IapManager::getPurchaseLimit() {
    Payment* payment = readyPayment();
    // 0 is also the answer without a payment object, so the scripts cannot tell it from a real
    // limit of 0.
    return payment ? payment->getPurchaseLimit() : 0.0f;
}
