/*
 * Connects the cloud wallet to the scripts' global "Wallet". The choice of a payment provider
 * creates the wallet, if there is a level 2 account, and fetches it at once. Each voucher found is
 * handed to the script's onWalletProcessVoucher, and the script can answer with consumeVoucher,
 * whose outcome comes back through another script callback. Until the wallet exists, fetchWallet
 * and consumeVoucher do nothing and report nothing.
 */
#include "pemberlock/online/WalletService.h"

#include "cloud/identity/HalvernIdentity.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "pemberlock/online/IapManager.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/ScriptCallback.h"

WalletService::WalletService(QuilmCloudManager* manager, OnlineGame* game)
    : lua::LuaObject(game->getScriptObject().getState()), m_manager(manager) {
    registerMethod("fetchWallet", this, &WalletService::fetchWallet);
    registerMethod("consumeVoucher", this, &WalletService::consumeVoucher);
    registerMethod("isAvailable", this, &WalletService::isAvailable);
    getState()->getGlobals()->set("Wallet", static_cast<const lua::LuaTable&>(*this));
    // The listener captures this, so its link is kept in m_links and the destructor drops it
    // before the other members are emptied.
    m_links.insert(lang::event::listen(PAYMENT_PROVIDER_SELECTED, [this](const std::string& provider) {
        m_provider = provider;
        initialize();
    }));
}

WalletService::~WalletService() {
    m_links.clear();
    m_provider.clear();
    m_wallet.reset();
}

void WalletService::initialize() {
    // The wallet is made once: a provider chosen later replaces m_provider but not the wallet. If
    // there is no account yet, the method leaves quietly and the next provider event tries again.
    if (m_wallet || m_provider.empty()) return;
    qcs::HalvernIdentity* identity = m_manager->getCloudConfiguration()->getHalvernIdentity();
    qcs::IdentityLevel2* account = identity ? identity->getIdentityLevel2() : nullptr;
    if (!account) return;
    m_wallet = std::make_unique<qcs::wallet::Wallet>(account, m_provider);
    fetchWallet();
}

void WalletService::fetchWallet() {
    if (!m_wallet) return;
    m_wallet->fetch(
        [this](const std::vector<qcs::wallet::Balance>&, const std::vector<qcs::wallet::Voucher>& vouchers) {
            // Balances are ignored, and a wallet without vouchers causes no script call.
            if (!vouchers.empty()) processVouchers(vouchers);
        },
        [this](int32_t code, const std::string& message) { onWalletError(code, message); });
}

void WalletService::processVouchers(const std::vector<qcs::wallet::Voucher>& vouchers) {
    for (const qcs::wallet::Voucher& voucher : vouchers) {
        // A trace of every voucher, not a fault: below the terminal's level.
        lang::log::write("", __FILE__, "processVouchers", __LINE__, lang::log::LEVEL_DEBUG,
                         "processVoucher m_vouncherCounter== %d", static_cast<int>(m_vouncherCounter));
        if (voucher.isConsumable()) ++m_vouncherCounter;
        // Vouchers that cannot be consumed are handed over too, with the flag telling them apart.
        // A script error is caught and logged inside the call, so the remaining vouchers still get
        // their turn.
        callScriptCallback(*this, "Wallet", "onWalletProcessVoucher", voucher.getProductId(), voucher.getId(),
                           voucher.isConsumable(), static_cast<int>(voucher.getSourceType()), voucher.getSourceId());
    }
}

void WalletService::consumeVoucher(std::string voucherId) {
    if (!m_wallet) return;
    m_wallet->consume(
        voucherId,
        [this, voucherId](const std::string&, const std::vector<qcs::wallet::Voucher>&) {
            --m_vouncherCounter;
            callOptionalScriptCallback(*this, "Wallet", "onWalletVoucherConsumed", voucherId);
        },
        [this, voucherId](int32_t code, const std::string&) { onVoucherError(voucherId, code); });
}

void WalletService::onWalletError(int32_t code, const std::string& message) {
    // The message may hold the service's answer: only the code is logged.
    lang::log::write("", __FILE__, "onWalletError", __LINE__, lang::log::LEVEL_ERROR, "Wallet: Wallet error %d",
                     static_cast<int>(code));
    // This error concerns the wallet and not one voucher, so the script gets an empty voucher id.
    reportError(code, message, std::string());
}

void WalletService::onVoucherError(const std::string& voucherId, int32_t code) {
    // The counter goes down on failure just as on success: it follows requests that were answered,
    // not only vouchers that were used.
    --m_vouncherCounter;
    lang::log::write("", __FILE__, "onVoucherError", __LINE__, lang::log::LEVEL_ERROR, "Wallet: Voucher error %s",
                     voucherId.c_str());
    reportError(code, "Voucher error", voucherId);
}

// Both kinds of error end here, so one optional script function, onWalletError, hears them with
// the arguments in the same order: code, message, voucher id.
void WalletService::reportError(int32_t code, const std::string& message, const std::string& voucherId) {
    callOptionalScriptCallback(*this, "Wallet", "onWalletError", static_cast<int>(code), message, voucherId);
}
