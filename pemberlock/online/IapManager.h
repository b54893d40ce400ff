#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/payment/Payment.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Event.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

// Posted with the provider's id when the payment system has selected one
// (the wallet service waits for it).
inline const lang::event::Event<void(std::string)> PAYMENT_PROVIDER_SELECTED;

// The scripts' "Payment" over the cloud payment system: provider
// selection, the catalog, purchases, restores, code redemption, reward
// checks and the store's answers. Making the payment object can take a
// while, so a thread of its own makes it; until it is there every
// operation gives its "not ready" answer without waiting. Results reach
// the scripts' callbacks on the same table in a later frame.
//
// Every buy, restore and redemption the scripts ask for is answered, also
// one that is refused before it starts (not ready, a product the catalog
// lacks, a store that says no): a buy with the status FAILED in
// "onPurchaseStatusPaymentNewChanged", a restore with
// "onRestoreDone(false)", a redemption with "onCodeRedeemed" and the
// refusal's code. Main thread, apart from the set-up.
class IapManager : public lua::LuaObject {
public:
    // The catalog's bundle id is the scripts' "cloudCatalogBundleId". The
    // folder and flag are not used.
    IapManager(const std::string& deviceFolder, bool hd, lua::LuaState* state, OnlineGame* game,
               QuilmCloudManager* cloudManager);
    // Waits for a set-up still running.
    ~IapManager() override;
    IapManager(const IapManager&) = delete;
    IapManager& operator=(const IapManager&) = delete;

    // The Lua functions.
    void buyItem(std::string productId);
    void redeemCode(std::string code);
    void restoreItems();
    void iapInitPaymentProviders();
    int getAvailableItemCount();
    lua::LuaTable getIapProducts();
    bool isIapAllowed();
    bool hasPaymentProvider() { return m_hasPaymentProvider; }
    bool isIapEnabled();
    bool supportsAutomaticRestore();
    float getPurchaseLimit();
    bool verifyReward(std::string ruleId);

    // The name the scripts read for a reward failure code.
    static const char* rewardErrorName(int code);

    // The payment object once the set-up has made it; null before, or when
    // it could not be made. Main thread.
    qcs::payment::Payment* getPayment() { return readyPayment(); }
    // Runs on the set-up thread, under its lock, before the payment object
    // is made (tests hold the set-up there); null: nothing.
    static void setSetupHook(std::function<void()> hook);

private:
    void createPayment(const std::string& bundleId);
    // The readiness test: never waits.
    qcs::payment::Payment* readyPayment();
    void onProviderSelected(const std::string& providerId);
    void onInitializationFailure(int code, const std::string& message);
    void onPurchaseStatus(const qcs::payment::PurchaseInfo& purchase);
    // Runs fn on the main thread in the next frame, unless the manager is
    // gone by then.
    void later(std::function<void(IapManager&)> fn);
    void reportBuyFailed(const std::string& productId);
    template <class... A>
    void callback(const char* name, const A&... arguments);
    void sendScriptEvent(const std::string& eventName, const lua::LuaTable& details);

    std::unique_ptr<qcs::payment::Payment> m_payment;
    lua::LuaState* m_state;
    OnlineGame* m_game;
    bool m_hasPaymentProvider = false;
    lang::Ptr<QuilmCloudManager> m_cloudManager;
    lang::Mutex m_mutex;
    lang::Ptr<lang::Thread> m_setupThread;
    // Cleared by the destructor: calls queued for later find no manager.
    std::shared_ptr<IapManager*> m_life;
};
