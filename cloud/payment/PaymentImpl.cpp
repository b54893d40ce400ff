/*
 * Runs a payment session on top of one provider, a purchase queue and, for account identities, a
 * wallet. Set-up passes from initialize through the provider's answer and the queue's readiness to
 * provider selection, and from there through a restore or a wallet fetch where one is needed.
 * m_busy refuses a second set-up or restore, m_initialized opens buying and vouchers, and
 * m_restoring marks a restore still waiting for its outcome. Asynchronous answers hold the shared
 * Life instead of this object and find its impl null once close has run. A returned SUCCESS means
 * the call was accepted; the outcome comes later through a posted callback.
 */
#include "cloud/payment/PaymentImpl.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <exception>
#include <utility>

#include "cloud/identity/IdentityLevel2.h"
#include "cloud/payment/CloudPurchaseHandler.h"
#include "cloud/payment/CodeRedemption.h"
#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentQueue.h"
#include "cloud/payment/Purchase.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/RewardVerification.h"
#include "cloud/payment/wallet/Wallet.h"
#include "cloud/payment/WorkerThread.h"
#include "cloud/payment/catalog/Catalog.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::payment {

using util::JSON;

namespace {

const char* const RESTORE_FAILED = "Failed to restore purchases from provider.";
const char* const RESTORE_RUNNING = "Attempt to restore when previous restore request is not finished";

// PENDING and CONNECTION_ERROR may be followed by another update of the same purchase, so they
// neither release its callbacks nor count towards a restore.
bool isFinal(int status) {
    return status != PurchaseInfo::PENDING && status != PurchaseInfo::CONNECTION_ERROR;
}

}  // namespace

// The order of construction matters: the maker is given the catalog, and the queue takes the raw
// pointers of the provider and the purchase handler, so it is made last. Without a maker
// m_provider stays null and the object still stands.
PaymentImpl::PaymentImpl(Identity* identity, const std::string& clientBundleId, const std::string& providerId,
                         const Payment::ProviderMaker& maker, ProviderRelease release)
    : m_flags(dynamic_cast<IdentityLevel2*>(identity) ? Payment::ACCOUNT_IDENTITY : 0),
      m_identity(identity),
      m_rewardCatalog(new catalog::Catalog(identity, "")),
      m_clientBundleId(clientBundleId),
      m_providerId(providerId),
      m_release(std::move(release)),
      m_life(std::make_shared<Life>(Life{this})) {
    m_catalog.reset(new catalog::Catalog(identity, clientBundleId));
    m_paymentBroker = new PaymentBroker(identity);
    m_purchaseHandler = new CloudPurchaseHandler(m_paymentBroker.get());
    if (maker) {
        try {
            m_provider = maker(providerId, m_catalog.get());
        } catch (const std::exception&) {
            // initialize reports the missing provider.
            m_provider = nullptr;
        }
    }
    m_paymentQueue = new PaymentQueue(this, m_provider.get(), m_purchaseHandler.get());
}

PaymentImpl::~PaymentImpl() {
    close();
}

void PaymentImpl::close() {
    // Makes a second call harmless, such as the destructor's after an explicit close.
    if (m_closed) return;
    m_closed = true;
    // Comes before the teardown, so that an answer arriving from here on finds no object to work
    // on.
    m_life->impl = nullptr;
    // What is let go here holds callbacks bound to this object: dropping it
    // breaks those cycles, and late answers find the object closed.
    m_wallet.reset();
    m_rewardCatalog.reset();
    if (m_paymentQueue) m_paymentQueue->close();
    m_paymentQueue = nullptr;
    if (m_provider) {
        m_provider->setPurchaseListener(nullptr);
        // Called while m_provider still holds its reference, so the pointer is valid for the
        // length of the call.
        if (m_release) m_release(m_provider.get());
    }
    m_provider = nullptr;
    m_purchaseCallbacks.clear();
    m_purchaseStatusCallback = nullptr;
    m_providerSelectedCallback = nullptr;
    m_errorCallback = nullptr;
    m_restoreSuccessCallback = nullptr;
    m_restoreErrorCallback = nullptr;
}

// Takes the Life instead of this, so a worker can post without touching an object that may be
// gone. impl is read only when the posted function runs; if close has nulled it by then, fn is
// dropped.
void PaymentImpl::post(const std::shared_ptr<Life>& life, std::function<void(PaymentImpl&)> fn) {
    postToMain([life, fn = std::move(fn)] {
        if (PaymentImpl* self = life->impl) fn(*self);
    });
}

void PaymentImpl::post(std::function<void(PaymentImpl&)> fn) {
    post(m_life, std::move(fn));
}

template <class F, class... A>
void PaymentImpl::postHeld(F PaymentImpl::*member, A... args) {
    // Nothing is posted when the member is empty now. The closure keeps the member pointer and not
    // the callback, so the callback held when the closure runs is the one called, and it is tested
    // again there.
    if (!member || !(this->*member)) return;
    post([member, args...](PaymentImpl& self) {
        // A copy: the callback may replace the held one while it runs.
        F callback = self.*member;
        if (callback) callback(args...);
    });
}

// Chooses which held callback to report to and returns the member, not its value, so that postHeld
// can read it late. With both empty the result is null, which postHeld ignores.
template <class F>
F PaymentImpl::*PaymentImpl::target(F PaymentImpl::*own, F PaymentImpl::*fallback, const PaymentImpl& self) {
    if (self.*own) return own;
    if (self.*fallback) return fallback;
    return nullptr;
}

// --- initialisation and provider selection ---

Payment::ErrorStatus PaymentImpl::initialize(const Payment::ProviderSelectedCallback& onProviderSelected,
                                             const Payment::ErrorCallback& onError,
                                             const Payment::PurchaseStatusCallback& onPurchaseStatus) {
    // Tested before any callback is replaced, so a set-up or restore under way keeps those it
    // reports to.
    if (m_busy) return Payment::ERROR_BUSY;
    if (!onProviderSelected || !onError || !onPurchaseStatus) return Payment::ERROR_CALLBACK_MISSING;
    // Closes buy and restore until the new set-up has finished, also when an earlier one had
    // succeeded.
    m_initialized = false;
    m_busy = true;
    try {
        m_providerSelectedCallback = onProviderSelected;
        m_purchaseStatusCallback = onPurchaseStatus;
        m_errorCallback = onError;
        // Purchases begun before this call lose their own callbacks; later updates of them reach
        // only the general status callback.
        m_purchaseCallbacks.clear();
        initializeProvider();
        // Set-up need not have succeeded at this point. With a missing provider, for one, the
        // caller gets SUCCESS here and ERROR_PROVIDER_NOT_AVAILABLE through onError.
        return Payment::SUCCESS;
    } catch (const std::exception&) {
        m_busy = false;
        return Payment::ERROR_GENERAL;
    }
}

void PaymentImpl::initializeProvider() {
    if (!m_provider) return onPaymentError(Payment::ERROR_PROVIDER_NOT_AVAILABLE, "Payment provider is not available.");
    try {
        // The stored transactions are loaded before the queue becomes the provider's listener, and
        // it becomes the listener before the provider is initialized, so purchases the provider
        // reports early meet a queue that is ready for them.
        m_paymentQueue->loadTransactions();
        m_provider->setPurchaseListener(m_paymentQueue.get());
        auto life = m_life;
        m_provider->initialize(m_identity.get(), [life](PaymentProvider* provider, PaymentProvider::Status status) {
            if (PaymentImpl* self = life->impl) self->onProviderInitialized(provider, status);
        });
    } catch (const std::exception& e) {
        onPaymentError(Payment::ERROR_GENERAL, e.what());
    }
}

// Only INITIALIZED carries set-up on: it resumes the queue and leaves m_busy set, and the next
// step is onPaymentQueueReady. The other statuses end set-up through onPaymentError, which clears
// m_busy.
void PaymentImpl::onProviderInitialized(PaymentProvider*, int status) {
    switch (status) {
        case PaymentProviderListener::INITIALIZED:
            try {
                m_paymentQueue->resume();
            } catch (const std::exception& e) {
                onPaymentError(Payment::ERROR_GENERAL, e.what());
            }
            return;
        case PaymentProviderListener::CATALOG_FAILED:
            return onPaymentError(Payment::ERROR_CATALOG, "Failed to load catalog.");
        case PaymentProviderListener::LOGIN_CANCELLED:
            return onPaymentError(Payment::ERROR_LOGIN_CANCELLED, "Login canceled by user.");
        case PaymentProviderListener::LOGIN_FAILED:
            return onPaymentError(Payment::ERROR_LOGIN_FAILED, "Login failed");
        default:
            return onPaymentError(Payment::ERROR_GENERAL, "Failed to select an initialized provider.");
    }
}

void PaymentImpl::onPaymentQueueReady(bool withinPurchaseLimit) {
    if (!m_provider) return;
    try {
        onPaymentProviderSelected(m_provider->getId());
    } catch (const std::exception&) {
        // Returns at once, so that a failed selection is not followed by a purchase limit error as
        // well.
        return onPaymentError(Payment::ERROR_NOT_INITIALIZED, "Failed to select provider.");
    }
    if (!withinPurchaseLimit) onPurchaseLimitExceeded();
}

void PaymentImpl::onPurchaseLimitExceeded() {
    onPaymentError(Payment::ERROR_PURCHASE_LIMIT_EXCEEDED, "User purchase limit exceeded");
}

// Chooses how set-up finishes. A needed restore that the provider does not do by itself comes
// first, and onRestoreDone then completes the set-up. Otherwise an account identity waits for its
// wallet, and any other identity is initialized right here. In the first two cases m_busy stays
// set until the answer comes.
void PaymentImpl::onPaymentProviderSelected(const std::string& id) {
    m_initialized = false;
    saveCatalog();
    // A wallet is bound to one provider id, so a repeated set-up keeps it only if the id is the
    // same.
    if (m_wallet && m_wallet->getProvider() != id) m_wallet.reset();
    if ((m_flags & Payment::ACCOUNT_IDENTITY) && !m_wallet)
        m_wallet.reset(new wallet::Wallet(m_identity.get(), id));

    if (m_provider->isRestoreNeeded(false)) {
        m_flags |= Payment::RESTORE_NEEDED;
        if (m_provider->restoresAutomatically()) {
            // Does not return: with a provider that restores by itself, set-up goes straight on to
            // the wallet.
            m_flags |= Payment::RESTORES_AUTOMATICALLY;
        } else {
            try {
                startRestore();
            } catch (const std::exception& e) {
                // The restore never started, so no answer will come to clear these flags.
                // m_initialized stays false, and the application has to call initialize again.
                m_busy = false;
                m_restoring = false;
                if (m_errorCallback) postHeld(&PaymentImpl::m_errorCallback, int(Payment::ERROR_RESTORE),
                                              std::string(e.what()));
            }
            return;
        }
    }

    if ((m_flags & Payment::ACCOUNT_IDENTITY) && m_wallet) {
        try {
            auto life = m_life;
            // Copies tie the answer to the callbacks of this set-up, whatever the members hold
            // when it arrives.
            Payment::ProviderSelectedCallback selected = m_providerSelectedCallback;
            Payment::ErrorCallback error = m_errorCallback;
            m_wallet->fetch(
                [life, selected, error](const auto&, const auto&) {
                    if (PaymentImpl* self = life->impl) self->onInitializeCompleted(selected, error);
                },
                [life, error](int, const std::string& message) {
                    if (PaymentImpl* self = life->impl) self->onWalletError(error, message, Payment::ERROR_WALLET);
                });
        } catch (const std::exception& e) {
            m_busy = false;
            postHeld(&PaymentImpl::m_errorCallback, int(Payment::ERROR_WALLET), std::string(e.what()));
        }
        return;
    }
    m_initialized = true;
    m_busy = false;
    postHeld(&PaymentImpl::m_providerSelectedCallback, id);
}

// Stores the provider's products in the registry under bundle and provider id: bundle "app" with
// provider "shop" gives the key "app:shop". The entry is replaced as a whole, so products no
// longer offered disappear from it, while entries under other keys stay.
void PaymentImpl::saveCatalog() {
    JSON products(JSON::ArrayType{});
    for (const auto& product : m_provider->getProducts()) {
        JSON one;
        product.toJSON(one);
        products.getArray().push_back(std::move(one));
    }
    JSON entry(JSON::ObjectType{});
    entry["products"] = std::move(products);
    const std::string key = m_clientBundleId + ":" + m_provider->getId();
    util::RegistryAccessor registry;
    JSON& section = registry.getRoot()[RecoveryRecord::sectionKey()];
    // A section of any other type is replaced by an empty object before the key is set, and its
    // former value is lost.
    if (!section.isObject()) section = JSON::ObjectType();
    section[key] = std::move(entry);
}

void PaymentImpl::onInitializeCompleted(const Payment::ProviderSelectedCallback& selected,
                                        const Payment::ErrorCallback& error) {
    // Must come before consumePendingVouchers, because consumeVoucher refuses with
    // ERROR_NOT_INITIALIZED while this is false.
    m_initialized = true;
    consumePendingVouchers();
    m_busy = false;
    const std::string walletProvider = m_wallet ? m_wallet->getProvider() : std::string();
    auto life = m_life;
    // The last step only decides which callback is told. If the reward catalog fails, the
    // application gets ERROR_CATALOG, but m_initialized is already set and buying is open.
    m_rewardCatalog->fetch(
        "Reward",
        [life, selected, walletProvider](std::vector<catalog::Product>&) {
            if (!selected) return;
            post(life, [selected, walletProvider](PaymentImpl&) { selected(walletProvider); });
        },
        [life, error](const std::string& message) {
            if (!error) return;
            post(life, [error, message](PaymentImpl&) { error(Payment::ERROR_CATALOG, message); });
        });
}

// Serves both set-up and restore, and therefore leaves m_initialized alone: it is still false
// after a failed set-up, and still true after a failed restore that the application asked for.
void PaymentImpl::onWalletError(const Payment::ErrorCallback& error, const std::string& message, int errorStatus) {
    m_busy = false;
    if (error)
        post([error, errorStatus, message](PaymentImpl&) { error(errorStatus, message); });
    else
        postHeld(&PaymentImpl::m_errorCallback, errorStatus, message);
}

// Clearing m_busy is what lets the application call initialize again after the error.
void PaymentImpl::onPaymentError(int code, const std::string& message) {
    m_busy = false;
    postHeld(&PaymentImpl::m_errorCallback, code, message);
}

// --- the facade's queries ---

bool PaymentImpl::isEnabled() const {
    if (!m_provider || !m_initialized) return false;
    // A provider that throws when asked counts as disabled, so the caller needs no handling of its
    // own.
    try {
        return m_provider->isEnabled();
    } catch (const std::exception&) {
        return false;
    }
}

float PaymentImpl::getPurchaseLimit() const {
    float limit = m_paymentQueue->getPurchaseLimit();
    // The tighter limit counts: 100 from the queue and 40 from the wallet give 40. Without a
    // wallet the queue's limit stands alone.
    if (m_wallet) limit = std::min(limit, m_wallet->getAvailableLimit());
    return limit;
}

std::vector<catalog::Product> PaymentImpl::getCatalog() const {
    // Stays empty until set-up has finished, even if the provider has products before that.
    if (!m_provider || !m_initialized) return {};
    return m_provider->getProducts();
}

// --- buying ---

Payment::ErrorStatus PaymentImpl::buy(const catalog::Product& product, const Payment::PurchaseStatusCallback& onSuccess,
                                      const Payment::PurchaseErrorCallback& onError, std::string& transactionId,
                                      const Payment::PurchaseStatusCallback& onStatusChanged) {
    if (!m_provider || !m_initialized) return Payment::ERROR_NOT_INITIALIZED;
    if (!onSuccess || !onError) return Payment::ERROR_CALLBACK_MISSING;
    try {
        if (!m_provider->isEnabled()) return Payment::ERROR_PROVIDER_DISABLED;
    } catch (const std::exception&) {
        return Payment::ERROR_PROVIDER_DISABLED;
    }
    try {
        const std::string productId = product.getId();
        const std::string id = purchase(productId);
        // purchase returns the product id itself when the provider does not list the product, and
        // that is the sign tested here. No callbacks are stored then, and transactionId is left as
        // it was.
        if (id == productId) return Payment::ERROR_PRODUCT_NOT_AVAILABLE;
        // Keyed by transaction id, which is how onPurchaseStatusChanged finds the entry. Without a
        // status callback of its own, the purchase keeps the general one held now, so a later
        // restore that replaces the general callback does not change where this purchase reports.
        m_purchaseCallbacks[id] =
            PurchaseCallback{onSuccess, onError, onStatusChanged ? onStatusChanged : m_purchaseStatusCallback};
        transactionId = id;
        return Payment::SUCCESS;
    } catch (const std::exception&) {
        return Payment::ERROR_PURCHASE_FAILED;
    }
}

// Looks the id up in the provider's current list, so what is bought is the provider's product and
// not the object the caller passed to buy.
std::string PaymentImpl::purchase(const std::string& productId) {
    for (const auto& product : m_provider->getProducts())
        if (product.getId() == productId) return m_paymentQueue->purchase(m_provider.get(), product);
    // The failure is also reported as a purchase update, so the general status callback hears of
    // it in addition to buy's return value.
    onTransactionUpdated(Purchase(PurchaseInfo::FAILED, productId));
    return productId;
}

// Passes each update on and, during a restore, also keeps count of what has come through. Before
// the provider's report, final purchases are noted in m_purchasesDuringRestore; after it, they are
// struck off m_restoredPurchaseIds, and the restore ends when that list is empty. With A and B
// awaited, a final A leaves B, and a final B ends the restore.
void PaymentImpl::onTransactionUpdated(const Purchase& purchase) {
    if (m_restoring && isFinal(purchase.getStatus())) {
        if (!m_restoreReported) {
            // The provider has not yet said which ids it restores, so the purchase is remembered
            // for onProviderRestoreDone to subtract.
            m_purchasesDuringRestore.push_back(purchase.getPurchaseId());
        } else {
            auto it = std::find(m_restoredPurchaseIds.begin(), m_restoredPurchaseIds.end(), purchase.getPurchaseId());
            if (it != m_restoredPurchaseIds.end()) {
                m_restoredPurchaseIds.erase(it);
                // Posted ahead of onRestoreDone, so the last purchase is reported before the
                // restore that contains it.
                onPurchaseStatusChanged(purchase);
                if (m_restoredPurchaseIds.empty()) {
                    m_restoring = false;
                    onRestoreDone(true);
                }
                return;
            }
        }
    }
    onPurchaseStatusChanged(purchase);
}

void PaymentImpl::onPurchaseStatusChanged(const Purchase& purchase) {
    // Starts from the general status callback; an entry for the transaction puts its own in place
    // of it, so one update never goes to both. Updates without an entry, such as purchases not
    // started through buy, reach the general callback alone.
    Payment::PurchaseStatusCallback status = m_purchaseStatusCallback;
    Payment::PurchaseStatusCallback success;
    Payment::PurchaseErrorCallback error;
    auto entry = m_purchaseCallbacks.find(purchase.getTransactionId());
    const bool found = entry != m_purchaseCallbacks.end();
    if (found) {
        if (entry->second.onSuccess) success = entry->second.onSuccess;
        if (entry->second.onStatusChanged) status = entry->second.onStatusChanged;
        if (entry->second.onError) error = entry->second.onError;
    }
    // Each closure holds its own copy of the record.
    if (status) post([status, purchase](PaymentImpl&) { status(PurchaseInfo(purchase)); });
    const int code = purchase.getStatus();
    if (code == PurchaseInfo::PURCHASED && success)
        post([success, purchase](PaymentImpl&) { success(PurchaseInfo(purchase)); });
    else if ((code == PurchaseInfo::FAILED || code == PurchaseInfo::CANCELLED) && error)
        post([error, code, purchase](PaymentImpl&) { error(code, PurchaseInfo(purchase)); });
    // Erased only now, after the callbacks have been copied, and only on a final status. PENDING
    // followed by PURCHASED gives two status calls and one success call, and the entry goes with
    // the second update.
    if (found && isFinal(code)) m_purchaseCallbacks.erase(entry);
}

// --- restoring ---

Payment::ErrorStatus PaymentImpl::restore(const Payment::ProviderSelectedCallback& onSuccess,
                                          const Payment::ErrorCallback& onError,
                                          const Payment::PurchaseStatusCallback& onPurchaseStatus) {
    // While set-up runs a restore of its own, m_initialized is still false, so a call made then
    // gets ERROR_NOT_INITIALIZED and not ERROR_BUSY.
    if (!m_provider || !m_initialized) return Payment::ERROR_NOT_INITIALIZED;
    if (m_busy) return Payment::ERROR_BUSY;
    m_busy = true;
    // Either of these two may be empty; a result that finds its callback empty goes to the
    // matching one given to initialize.
    m_restoreSuccessCallback = onSuccess;
    m_restoreErrorCallback = onError;
    m_purchaseStatusCallback = onPurchaseStatus;
    try {
        startRestore();
        return Payment::SUCCESS;
    } catch (const std::exception&) {
        m_busy = false;
        return Payment::ERROR_RESTORE;
    }
}

// Throws when a restore is still waiting or when the provider refuses at the start. Both callers
// catch this and clear m_busy, since no later answer would do so.
void PaymentImpl::startRestore() {
    if (m_restoring) throw lang::Exception(lang::Format(RESTORE_RUNNING));
    m_restoring = true;
    // The bookkeeping is reset before the provider is called, so an answer given before its
    // restore returns does not meet leftovers of the last run.
    m_restoreReported = false;
    m_restoredPurchaseIds.clear();
    m_purchasesDuringRestore.clear();
    // The number ties answers and timer to one restore. If restore 1 has ended and restore 2 is
    // running, the timer of restore 1 compares 1 with 2 and does nothing.
    const int restore = ++m_restore;
    auto life = m_life;
    try {
        m_provider->restore(
            [life, restore](PaymentProvider*, const std::vector<std::string>& ids) {
                if (PaymentImpl* self = life->impl) self->onProviderRestoreDone(restore, ids);
            },
            [life, restore](PaymentProvider*) {
                if (PaymentImpl* self = life->impl) self->onProviderRestoreFailed(restore);
            });
    } catch (...) {
        // Refused at its start: nothing runs, so a later restore may start.
        m_restoring = false;
        throw;
    }
    // The timer is not cancelled when the restore ends earlier; onRestoreTimeout then finds
    // m_restoring false or a newer number, and returns.
    lang::event::enqueue(RESTORE_TIMEOUT_S, [life, restore] {
        if (PaymentImpl* self = life->impl) self->onRestoreTimeout(restore);
    });
}

void PaymentImpl::onProviderRestoreDone(int restore, const std::vector<std::string>& purchaseIds) {
    // A report of a restore that has ended (timed out, or given up by a
    // later selection) changes nothing.
    if (restore != m_restore || !m_restoring || m_restoreReported) return;
    // From here on onTransactionUpdated strikes ids off the list instead of noting them, and a
    // second report of the same restore is ignored.
    m_restoreReported = true;
    m_restoredPurchaseIds = purchaseIds;
    // Takes out what came through before the report: with A already noted and a report of A and B,
    // only B is still awaited. Noted purchases that the report does not name have no effect.
    for (const auto& id : m_purchasesDuringRestore) {
        auto it = std::find(m_restoredPurchaseIds.begin(), m_restoredPurchaseIds.end(), id);
        if (it != m_restoredPurchaseIds.end()) m_restoredPurchaseIds.erase(it);
    }
    m_purchasesDuringRestore.clear();
    // Nothing left to wait for, which includes an empty report, so no later update would end the
    // restore and it has to end here.
    if (m_restoredPurchaseIds.empty()) {
        m_restoring = false;
        onRestoreDone(true);
    }
}

void PaymentImpl::onProviderRestoreFailed(int restore) {
    if (restore != m_restore || !m_restoring) return;
    // Cleared first, so a repeated failure, a late report or the timer finds the restore over and
    // does not report it twice.
    m_restoring = false;
    onRestoreDone(false);
}

void PaymentImpl::onRestoreTimeout(int restore) {
    if (restore != m_restore || !m_restoring) return;
    // The provider said which purchases it restored, and some never came
    // through: what came is delivered. Without its report the restore failed.
    m_restoring = false;
    m_restoredPurchaseIds.clear();
    m_purchasesDuringRestore.clear();
    // Example: a report of A and B of which only A arrived ends as a success, and no report at all
    // ends as a failure.
    onRestoreDone(m_restoreReported);
}

// Finishes a restore, whether set-up or the application began it. A success with a wallet fetches
// the wallet anew and leaves m_busy set until onWalletFetched or onWalletError runs. A success
// without a wallet completes at once and also sets m_initialized, because the restore may have
// been part of set-up.
void PaymentImpl::onRestoreDone(bool success) {
    int code = Payment::ERROR_RESTORE;
    std::string message = RESTORE_FAILED;
    if (success && m_wallet) {
        try {
            auto life = m_life;
            Payment::ProviderSelectedCallback done = m_restoreSuccessCallback;
            Payment::ErrorCallback error = m_restoreErrorCallback;
            m_wallet->fetch(
                [life, done](const auto&, const auto&) {
                    if (PaymentImpl* self = life->impl) self->onWalletFetched(done);
                },
                [life, error](int, const std::string& text) {
                    if (PaymentImpl* self = life->impl) self->onWalletError(error, text, Payment::ERROR_WALLET);
                });
            return;
        } catch (const std::exception& e) {
            // A fetch that could not start falls through to the common error report below, which
            // also clears m_busy.
            code = Payment::ERROR_WALLET;
            message = e.what();
        }
    } else if (success) {
        m_busy = false;
        m_initialized = true;
        postHeld(target(&PaymentImpl::m_restoreSuccessCallback, &PaymentImpl::m_providerSelectedCallback, *this),
                 m_providerId);
        return;
    }
    m_busy = false;
    // Reached after a failed restore and after a wallet fetch that threw. During set-up, when no
    // restore callback is held, the error goes to the callback given to initialize.
    postHeld(target(&PaymentImpl::m_restoreErrorCallback, &PaymentImpl::m_errorCallback, *this), code, message);
}

void PaymentImpl::onWalletFetched(const Payment::ProviderSelectedCallback& success) {
    // False here means the restore was part of set-up, so the step that onInitializeCompleted
    // would have done is made up for. As there, the flag must be set before the vouchers are
    // consumed.
    if (!m_initialized) {
        m_initialized = true;
        consumePendingVouchers();
    }
    m_busy = false;
    const std::string walletProvider = m_wallet ? m_wallet->getProvider() : std::string();
    if (success)
        post([success, walletProvider](PaymentImpl&) { success(walletProvider); });
    else
        postHeld(&PaymentImpl::m_providerSelectedCallback, walletProvider);
}

// --- vouchers whose consumption an earlier run started ---

void PaymentImpl::consumePendingVouchers() {
    if (!m_wallet) return;
    // A list of its own, because the loop changes the wallet's record through removePendingConsume
    // and addPendingConsume.
    const std::vector<std::string> ids = m_wallet->getPendingConsumes();
    if (ids.empty()) return;
    const auto vouchers = m_wallet->getVouchers();
    for (const auto& id : ids) {
        // The wallet leaves vouchers with a pending consume out of its list,
        // so a listed voucher is one that is no longer pending elsewhere; one
        // that cannot be consumed is dropped from the record. Every other id
        // is consumed: the server says whether the voucher still exists, and
        // a refusal (200 to 406) settles the record.
        auto listed = std::find_if(vouchers.begin(), vouchers.end(), [&](const auto& v) { return v.getId() == id; });
        if (listed != vouchers.end() && !listed->isConsumable()) {
            m_wallet->removePendingConsume(id);
            continue;
        }
        consumeVoucher(id, nullptr, nullptr);
    }
}

Payment::ErrorStatus PaymentImpl::consumeVoucher(const std::string& voucherId,
                                                 const std::function<void(const std::string&)>& success,
                                                 const Payment::ErrorCallback& error) {
    // Account and set-up are tested before anything is recorded, so a refused call leaves no
    // pending entry behind.
    if (!m_identity || !(m_flags & Payment::ACCOUNT_IDENTITY)) return Payment::ERROR_NO_ACCOUNT;
    if (!m_wallet || !m_initialized) return Payment::ERROR_NOT_INITIALIZED;
    try {
        // Recorded before the request is made, so that a run ending before the answer leaves the
        // id for consumePendingVouchers to take up. If consume throws, the caller gets
        // ERROR_CONSUME and the record stays for the same reason.
        m_wallet->addPendingConsume(voucherId);
        // The wallet only queues the request (its worker sends it), so no
        // thread of ours needs to hold the wallet.
        auto life = m_life;
        m_wallet->consume(
            voucherId,
            [life, success](const std::string& id, const auto&) {
                if (PaymentImpl* self = life->impl) self->onConsumeSuccess(success, id);
            },
            [life, error, voucherId](int code, const std::string&) {
                if (PaymentImpl* self = life->impl) self->onConsumeError(error, code, voucherId);
            });
        return Payment::SUCCESS;
    } catch (const std::exception&) {
        return Payment::ERROR_CONSUME;
    }
}

void PaymentImpl::onConsumeSuccess(const std::function<void(const std::string&)>& success,
                                   const std::string& voucherId) {
    // Settled whether or not the caller gave a callback; otherwise the next set-up would try to
    // consume the voucher again.
    if (m_wallet) m_wallet->removePendingConsume(voucherId);
    if (success)
        post([success, voucherId](PaymentImpl&) { success(voucherId); });
    else
        postHeld(&PaymentImpl::m_providerSelectedCallback, voucherId);
}

void PaymentImpl::onConsumeError(const Payment::ErrorCallback& error, int code, const std::string& voucherId) {
    // A code in this range is the server's verdict and closes the matter: 404 removes the record.
    // With 500 or a negative code the outcome is open, so the record stays and the next set-up
    // tries again.
    if (code >= 200 && code <= 406 && m_wallet) m_wallet->removePendingConsume(voucherId);
    // The caller receives ERROR_CONSUME, not the wallet's code, and the voucher id in the place
    // where other errors carry a message.
    if (error)
        post([error, voucherId](PaymentImpl&) { error(Payment::ERROR_CONSUME, voucherId); });
    else
        postHeld(&PaymentImpl::m_errorCallback, int(Payment::ERROR_CONSUME), voucherId);
}

// --- codes and rewards ---

Payment::ErrorStatus PaymentImpl::start(std::function<void()> body,
                                        std::function<void(const std::string&)> failedOnWorker) {
    // startWorker reports on this thread when no thread started, on the
    // worker when the body let something out: only the latter is a result.
    const std::thread::id caller = std::this_thread::get_id();
    // Shared and atomic, because the failure handler may run on the worker after this method has
    // returned.
    auto started = std::make_shared<std::atomic<bool>>(true);
    startWorker(std::move(body), [caller, started, failedOnWorker](const std::string& message) {
        if (std::this_thread::get_id() == caller)
            started->store(false);
        else
            failedOnWorker(message);
    });
    // A thread that failed to start is reported on this thread before startWorker returns, so the
    // flag is settled by now. In that case failedOnWorker is not called, and the return value is
    // the only report.
    return started->load() ? Payment::SUCCESS : Payment::ERROR_UNEXPECTED;
}

Payment::ErrorStatus PaymentImpl::startRedeem(const std::string& code, const Payment::RedeemSuccessCallback& onSuccess,
                                              const Payment::ErrorCallback& onError) {
    if (!m_identity || !(m_flags & Payment::ACCOUNT_IDENTITY)) return Payment::ERROR_NO_ACCOUNT;
    if (!m_wallet || !m_initialized) return Payment::ERROR_NOT_INITIALIZED;
    if (!onSuccess || !onError) return Payment::ERROR_CLOUD_CALLBACK_MISSING;
    auto life = m_life;
    // The worker holds its own reference, so the identity outlives this object if close or
    // destruction comes while the request runs.
    lang::Ptr<Identity> identity = m_identity;
    // The message is dropped and the code handed back instead, so onError gets the redeemed code
    // here just as it does when redeem returns a failure.
    auto failed = [life, onError, code](const std::string&) {
        post(life, [onError, code](PaymentImpl&) { onError(Payment::REDEEM_ERROR, code); });
    };
    return start(
        [life, identity, code, onSuccess, onError] {
            // Runs on the worker and uses only captured copies. The Life is merely passed on to
            // post, which leaves reading impl to the main thread.
            CodeRedemption::Result result = CodeRedemption::redeem(identity.get(), code);
            if (result.status == Payment::SUCCESS)
                post(life, [onSuccess, code, id = result.voucherId](PaymentImpl&) { onSuccess(code, id); });
            else
                post(life, [onError, code, status = result.status](PaymentImpl&) { onError(status, code); });
        },
        failed);
}

Payment::ErrorStatus PaymentImpl::startVerifyRewardRule(const std::string& ruleId,
                                                        const Payment::RewardSuccessCallback& onSuccess,
                                                        const Payment::ErrorCallback& onError) {
    // Unlike startRedeem this asks for a provider and not for a wallet, though an account is
    // needed in both.
    if (!m_provider || !m_initialized) return Payment::ERROR_NOT_INITIALIZED;
    if (!m_identity || !(m_flags & Payment::ACCOUNT_IDENTITY)) return Payment::ERROR_NO_ACCOUNT;
    if (!onSuccess || !onError) return Payment::ERROR_CLOUD_CALLBACK_MISSING;
    auto life = m_life;
    lang::Ptr<Identity> identity = m_identity;
    // Here onError carries a text, either the message of what escaped the worker or the one in the
    // result.
    auto failed = [life, onError](const std::string& message) {
        post(life, [onError, message](PaymentImpl&) { onError(Payment::REWARD_ERROR, message); });
    };
    return start(
        [life, identity, ruleId, onSuccess, onError] {
            // The result is local to the worker, so the closures below copy the fields they need
            // before it goes out of scope.
            RewardVerification::Result r = RewardVerification::verify(identity.get(), ruleId);
            if (r.status == Payment::SUCCESS)
                post(life, [onSuccess, id = r.id, next = r.nextAvailable](PaymentImpl&) { onSuccess(id, next); });
            else
                post(life, [onError, status = r.status, message = r.message](PaymentImpl&) { onError(status, message); });
        },
        failed);
}

}  // namespace qcs::payment
