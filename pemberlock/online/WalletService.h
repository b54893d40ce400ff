#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/payment/wallet/Voucher.h"
#include "cloud/payment/wallet/Wallet.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

// The scripts' "Wallet" over the cloud wallet ("wallet"). It waits for the
// purchase manager's selected provider, then makes the wallet of the
// account and that provider (once; later providers change nothing) and
// fetches it (the wallet drops the results of requests still queued when it
// goes, so no callback outlives the service). Every fetch hands every voucher the cloud lists to the
// scripts' "onWalletProcessVoucher", with its id: a voucher listed again
// by a later fetch is the same voucher, so the scripts grant each id once
// and consume it. A consume the cloud took reaches the scripts'
// "onWalletVoucherConsumed" (voucher id) when they define one. A failed
// fetch or consume reaches the scripts' "onWalletError" (code, message[,
// voucher id]) when they define one, and is logged. Main thread only.
class WalletService : public lua::LuaObject, public IQuilmCloudService {
public:
    WalletService(QuilmCloudManager* manager, OnlineGame* game);
    ~WalletService() override;

    // Makes the wallet when a provider is known and the account is there,
    // then fetches; nothing once the wallet exists.
    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return "wallet"; }
    bool isAvailable() override { return m_wallet != nullptr; }

    // The Lua functions.
    void fetchWallet();
    void consumeVoucher(std::string voucherId);

    // Consumable vouchers handed to the scripts minus consumes finished.
    int32_t getVoucherCounter() const { return m_vouncherCounter; }
    const std::string& getProvider() const { return m_provider; }
    qcs::wallet::Wallet* getWallet() const { return m_wallet.get(); }

private:
    void processVouchers(const std::vector<qcs::wallet::Voucher>& vouchers);
    void onWalletError(int32_t code, const std::string& message);
    void onVoucherError(const std::string& voucherId, int32_t code);
    // "onWalletError" when the scripts define it (raw).
    void reportError(int32_t code, const std::string& message, const std::string& voucherId);

    std::unique_ptr<qcs::wallet::Wallet> m_wallet;
    QuilmCloudManager* m_manager;
    std::string m_provider;
    std::set<lang::Ptr<lang::event::Link>> m_links;
    int32_t m_vouncherCounter = 0;
};
