/*
 * Keeps a ledger of vouchers, balances and limits by subject and serves it over three routes. A
 * handler first settles who is calling, then takes m_lock, pulls in new purchases from the payment
 * broker, applies its change and answers with stateOf(). Broker vouchers are therefore imported on
 * demand, not when they are bought. Tests fill the same ledger directly through grant() and the
 * setters.
 */
#include "testing/cloud/WalletService.h"

#include <optional>

#include "testing/cloud/CatalogService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PaymentBrokerService.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using nlohmann::json;

namespace {

const char* const BASE = "/wallet/3.0/";

// A body that is not an object, a missing member and one that is not a string all give nullopt. An
// empty string does count as a value: {"id": ""} passes this and ends as a 404 in consume.
std::optional<std::string> member(const CloudRecord& r, const char* name) {
    if (!r.hasJson || !r.json.is_object()) return std::nullopt;
    auto it = r.json.find(name);
    if (it == r.json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Gives the first service of type S, or null when the cloud runs none. The pointer is borrowed
// from the cloud.
template <class S>
S* find(LocalCloud& cloud) {
    for (CloudService* s : cloud.services())
        if (auto* found = dynamic_cast<S*>(s)) return found;
    return nullptr;
}

// The saved form, with the subject, provider and consumed flag that stateOf() leaves out.
// loadState() demands each of these members, so a null clientData is written too.
json voucherJson(const WalletService::Voucher& v) {
    return {{"id", v.id},
            {"subject", v.subject},
            {"provider", v.provider},
            {"productId", v.productId},
            {"consumable", v.consumable},
            {"clientData", v.clientData},
            {"sourceType", v.sourceType},
            {"sourceId", v.sourceId},
            {"consumed", v.consumed}};
}

}  // namespace

std::string WalletService::name() const {
    return "wallet";
}

// The caller holds m_lock while this calls the broker and the catalog, so nothing on those paths
// may call a wallet method that locks.
void WalletService::importPurchases(LocalCloud& cloud) {
    PaymentBrokerService* broker = find<PaymentBrokerService>(cloud);
    if (!broker) return;
    CatalogService* catalog = find<CatalogService>(cloud);
    std::map<std::string, std::string> providerOf;  // receipt id -> provider
    for (const auto& receipt : broker->receipts()) providerOf[receipt.id] = receipt.provider;
    for (const auto& bought : broker->vouchers()) {
        // A known id is left alone, which keeps its consumed flag and any new owner given by a
        // move. This is why consumed vouchers stay in the map: without the entry, the next import
        // would bring the voucher back unused.
        if (m_vouchers.count(bought.id)) continue;
        Voucher v;
        v.id = bought.id;
        v.subject = bought.subject;
        // A voucher whose receipt is not listed gets the provider "", and stateOf() then shows it
        // for any provider.
        v.provider = providerOf[bought.receiptId];
        v.productId = bought.productToken;
        v.sourceType = "purchase";
        v.sourceId = bought.receiptId;
        if (catalog)
            for (const json& p : catalog->products(v.provider))
                if (p.is_object() && p.value("productToken", json()) == bought.productToken) {
                    v.productId = p.value("productId", bought.productToken);
                    v.consumable = p.value("productType", json()) != "NONCONSUMABLE";
                    if (p.contains("clientData") && p["clientData"].is_object()) v.clientData = p["clientData"];
                    break;
                }
        m_vouchers[v.id] = v;
    }
}

// The caller holds m_lock. With an empty provider only the vouchers granted to no provider are
// listed. Balances are not filtered by provider.
json WalletService::stateOf(const std::string& subject, const std::string& provider) const {
    json vouchers = json::array(), balances = json::array();
    for (const auto& [id, v] : m_vouchers) {
        if (v.subject != subject || v.consumed) continue;
        if (!v.provider.empty() && v.provider != provider) continue;
        json out = {{"id", v.id},
                    {"productId", v.productId},
                    {"consumable", v.consumable},
                    {"sourceType", v.sourceType},
                    {"sourceId", v.sourceId}};
        if (v.clientData.is_object()) out["clientData"] = v.clientData;
        vouchers.push_back(out);
    }
    auto b = m_balances.find(subject);
    if (b != m_balances.end())
        for (const auto& [currency, amount] : b->second) balances.push_back({{"currency", currency}, {"balance", amount}});
    auto limit = m_limits.find(subject);
    // The default of 300 stands in only where no limit was set; a limit set to 0 is reported as 0.
    return {{"vouchers", vouchers},
            {"balances", balances},
            {"availableLimit", limit == m_limits.end() ? DEFAULT_LIMIT : limit->second}};
}

void WalletService::addRoutes(Router& router) {
    router.add("GET", std::string(BASE) + "state", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        std::lock_guard<std::mutex> lock(m_lock);
        importPurchases(c.cloud);
        return CloudAnswer::json(stateOf(token->subject, r.queryParam("provider")));
    });

    // Imports before the lookup, so a purchase can be consumed without fetching the state first.
    // Another subject's voucher gets the same 404 as an unknown one. A repeated call skips the
    // change and just answers with the state.
    router.add("POST", std::string(BASE) + "consume", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto id = member(r, "id");
        if (!id) return CloudAnswer::error(400, "missing member: id");
        const std::string provider = member(r, "provider").value_or("");
        std::lock_guard<std::mutex> lock(m_lock);
        importPurchases(c.cloud);
        auto it = m_vouchers.find(*id);
        if (it == m_vouchers.end() || it->second.subject != token->subject)
            return CloudAnswer::error(404, "no such voucher");
        Voucher& v = it->second;
        if (!v.consumable) return CloudAnswer::error(400, "voucher is not consumable");
        if (!v.consumed) {
            v.consumed = true;
            c.changed();
        }
        return CloudAnswer::json(stateOf(token->subject, provider));
    });

    router.add("POST", std::string(BASE) + "move", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto sourceToken = member(r, "sourceAccountToken");
        if (!sourceToken) return CloudAnswer::error(400, "missing member: sourceAccountToken");
        auto source = c.tokens().check(*sourceToken, "access");
        if (!source) return CloudAnswer::error(403, "invalid source account token");
        // Must come before the merge below: with one subject on both sides, each balance would be
        // added to itself and then erased.
        if (source->subject == token->subject) return CloudAnswer::error(400, "source is the caller");
        const std::string provider = member(r, "provider").value_or("");
        std::lock_guard<std::mutex> lock(m_lock);
        importPurchases(c.cloud);
        // Only the owner changes, never the map key, so editing inside the loop is fine. Consumed
        // vouchers and the purchase limit stay with the source.
        for (auto& [id, v] : m_vouchers)
            if (v.subject == source->subject && !v.consumed) v.subject = token->subject;
        auto from = m_balances.find(source->subject);
        if (from != m_balances.end()) {
            // A caller with 10 of a currency and a source with 5 end with 15 and no entry. Adding
            // the caller's entry may insert into m_balances, but std::map keeps the iterator from
            // valid.
            for (const auto& [currency, amount] : from->second) m_balances[token->subject][currency] += amount;
            m_balances.erase(source->subject);
        }
        c.changed();
        return CloudAnswer::json(stateOf(token->subject, provider));
    });
}

// Consumed vouchers are saved as well, so that an import after a restart does not revive them.
// Saving m_next keeps generated ids from repeating.
json WalletService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    json vouchers = json::array();
    for (const auto& [id, v] : m_vouchers) vouchers.push_back(voucherJson(v));
    return {{"vouchers", vouchers}, {"balances", m_balances}, {"limits", m_limits}, {"next", m_next}};
}

// Parses into locals and swaps them in under the lock, so a state that throws leaves the ledger as
// it was.
void WalletService::loadState(const json& state) {
    std::map<std::string, Voucher> vouchers;
    for (const json& j : state.at("vouchers")) {
        Voucher v;
        v.id = j.at("id").get<std::string>();
        v.subject = j.at("subject").get<std::string>();
        v.provider = j.at("provider").get<std::string>();
        v.productId = j.at("productId").get<std::string>();
        v.consumable = j.at("consumable").get<bool>();
        v.clientData = j.at("clientData");
        v.sourceType = j.at("sourceType").get<std::string>();
        v.sourceId = j.at("sourceId").get<std::string>();
        v.consumed = j.at("consumed").get<bool>();
        vouchers[v.id] = v;
    }
    auto balances = state.at("balances").get<std::map<std::string, std::map<std::string, double>>>();
    auto limits = state.at("limits").get<std::map<std::string, double>>();
    const int64_t next = state.at("next").get<int64_t>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_vouchers = std::move(vouchers);
    m_balances = std::move(balances);
    m_limits = std::move(limits);
    m_next = next;
}

// Forgets which purchases were imported, so vouchers the broker still holds come back as
// unconsumed at the next request.
void WalletService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_vouchers.clear();
    m_balances.clear();
    m_limits.clear();
    m_next = 1;
}

// A batch of one gives exactly one id, so front() is valid.
std::string WalletService::grant(Voucher v) { return grant(std::vector<Voucher>{std::move(v)}).front(); }

// One lock spans the whole batch, which is what hides a half-granted one from a fetch. Ids come
// back in batch order: with m_next at 1, two vouchers without an id become wallet-voucher-1 and
// wallet-voucher-2. A voucher with an id of its own uses no number and replaces an entry of the
// same id.
std::vector<std::string> WalletService::grant(std::vector<Voucher> batch) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> ids;
    for (Voucher& v : batch) {
        if (v.id.empty()) v.id = "wallet-voucher-" + std::to_string(m_next++);
        ids.push_back(v.id);
        m_vouchers[v.id] = std::move(v);
    }
    return ids;
}

// Sets the amount outright, where a move adds to it. A balance of 0 is still listed.
void WalletService::setBalance(const std::string& subject, const std::string& currency, double amount) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_balances[subject][currency] = amount;
}

void WalletService::setAvailableLimit(const std::string& subject, double limit) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_limits[subject] = limit;
}

// Copies the ledger as it stands, consumed vouchers included. It imports nothing, so a purchase
// shows up here only after a route has run.
std::vector<WalletService::Voucher> WalletService::vouchers() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Voucher> out;
    for (const auto& [id, v] : m_vouchers) out.push_back(v);
    return out;
}

// Uses find() because operator[] would add an entry for an unknown subject, and cannot be called
// on a const map.
std::map<std::string, double> WalletService::balancesOf(const std::string& subject) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_balances.find(subject);
    return it == m_balances.end() ? std::map<std::string, double>{} : it->second;
}

}  // namespace localcloud
