/*
 * Runs the wallet's requests one after another and keeps what the service answers. A request stays
 * at the front of m_queue while a worker performs it: the worker sends it without the lock,
 * applies the parts of the answer it could read and posts a completion to the main thread. The
 * completion takes the front off, starts the next request and then, with the lock released, calls
 * back. A consume that failed without a verdict is queued afresh after a delay instead. The static
 * functions at the end keep voucher ids in the settings registry, and these ids filter the
 * vouchers of each answer.
 */
#include "cloud/payment/wallet/WalletImpl.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/JsonBody.h"
#include "cloud/payment/WorkerThread.h"
#include "cloud/payment/wallet/WalletRequest.h"
#include "engine/Settings.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::wallet {

using util::JSON;
using payment::postToMain;
using payment::startWorker;

namespace {

const char kTag[] = "Wallet";

using Lock = std::lock_guard<lang::Mutex>;

// The record's "consume" array in root, or null when the record is not one
// this wallet reads.
const JSON* consumeList(const JSON& root) {
    // Each level is tested before it is read, so a damaged record gives null and not an exception.
    // The result points into root and holds only while root is alive and unchanged, which is why
    // the callers copy the list.
    if (!root.hasObject(WalletImpl::sectionKey())) return nullptr;
    const JSON& section = root.get(WalletImpl::sectionKey());
    if (!section.hasObject("recovery")) return nullptr;
    const JSON& recovery = section.get("recovery");
    if (!recovery.hasNumber("version") || !recovery.hasArray("consume")) return nullptr;
    if (recovery.get("version").getInt64() != 1) return nullptr;
    return &recovery.get("consume");
}

void writeList(JSON& root, const JSON& list) {
    JSON& section = root[WalletImpl::sectionKey()];
    if (!section.isObject()) section = JSON(JSON::ObjectType{});
    JSON& recovery = section["recovery"];
    // A record of another version is dropped whole, while further members of a version 1 record
    // stay. With version 2 and a list of its own, the result holds just version 1 and the new
    // list.
    if (!recovery.hasNumber("version") || recovery.get("version").getInt64() != 1) recovery = JSON();
    recovery["version"] = 1;
    recovery["consume"] = list;
}

// The record's list as an array (empty when absent or unreadable).
JSON listIn(const JSON& root) {
    const JSON* list = consumeList(root);
    return list ? *list : JSON(JSON::ArrayType{});
}

// One JSON value that is no array or object ("7", "\"x\"", "true").
bool isScalar(const std::string& text) {
    JSON wrapped;
    try {
        // The brackets make an array the parser accepts. 7 becomes [7] and passes; 1,2 becomes
        // [1,2], whose two elements fail the size test below.
        wrapped.parse("[" + text + "]");
    } catch (const JSON::ParseError&) {
        return false;
    }
    return wrapped.getArray().size() == 1 && !wrapped[0u].isArray() && !wrapped[0u].isObject();
}

}  // namespace

WalletImpl::WalletImpl(Identity* identity, const std::string& provider)
    : m_provider(provider), m_identity(identity) {}

// --- queueing -------------------------------------------------------------

void WalletImpl::fetch(const WalletCallbacks::FetchSuccess& success, const WalletCallbacks::Error& error) {
    WalletCallbacks callbacks;
    callbacks.fetchSuccess = success;
    callbacks.error = error;
    queue(FETCH, std::move(callbacks));
}

// attempt is the number of retries already made; onError passes it raised by one. The
// pending-consume record is not touched here: addPendingConsume and removePendingConsume are
// separate calls.
void WalletImpl::consume(const std::string& voucherId, const WalletCallbacks::ConsumeSuccess& success,
                         const WalletCallbacks::Error& error, int attempt) {
    WalletCallbacks callbacks;
    callbacks.consumeSuccess = success;
    callbacks.error = error;
    callbacks.voucherId = voucherId;
    callbacks.attempt = attempt;
    queue(CONSUME, std::move(callbacks));
}

void WalletImpl::move(IdentityLevel2* source, const WalletCallbacks::MoveSuccess& success,
                      const WalletCallbacks::Error& error) {
    WalletCallbacks callbacks;
    callbacks.moveSuccess = success;
    callbacks.error = error;
    callbacks.source = source;
    queue(MOVE, std::move(callbacks));
}

void WalletImpl::queue(WalletAsyncRequest kind, WalletCallbacks callbacks) {
    Lock lock(m_lock);
    // After clearQueue a request is dropped without a callback; this also stops a retry that comes
    // due late.
    if (m_closed) return;
    m_queue.emplace_back(kind, std::move(callbacks));
    // Size 1 means the queue was empty and no worker is busy. With an earlier request still
    // running the size is 2 or more, and takeFront starts this one when its turn comes.
    if (m_queue.size() == 1) startNext();
}

void WalletImpl::clearQueue() {
    Lock lock(m_lock);
    // The flag outlasts the emptied queue: queue() then refuses new requests, and takeFront()
    // turns away the completion of a request that was already running.
    m_closed = true;
    Queue().swap(m_queue);
}

// True from queueing until the completion takes the last request off. A consume waiting out its
// retry delay is not in the queue and does not count.
bool WalletImpl::isBusy() const {
    Lock lock(m_lock);
    return !m_queue.empty();
}

bool WalletImpl::isClosed() const {
    Lock lock(m_lock);
    // A running request is still at the front, so a worker that finds the queue empty knows its
    // request was dropped.
    return m_closed || m_queue.empty();
}

void WalletImpl::startNext() {
    if (m_queue.empty()) return;
    // Needs the wallet to be owned by a shared_ptr already; otherwise shared_from_this throws. The
    // copy in the worker's body keeps the wallet alive during the exchange.
    std::shared_ptr<WalletImpl> self = shared_from_this();
    // These are references into the queue, valid under the lock only. The bodies below therefore
    // capture copies of the voucher id and the source, as the worker runs without the lock.
    const auto& [kind, callbacks] = m_queue.front();
    std::function<void()> body;
    switch (kind) {
        case FETCH:
            body = [self] { self->doNextFetch(); };
            break;
        case CONSUME:
            body = [self, voucherId = callbacks.voucherId] { self->doNextConsume(voucherId); };
            break;
        case MOVE:
            body = [self, source = callbacks.source] { self->doNextMove(source); };
            break;
        default:
            return;
    }
    // A worker that cannot start, or a body that lets something out, still
    // settles the request, so the queue moves on.
    startWorker(body, [self](const std::string& message) {
        // Posted and not called directly, because onError takes m_lock and startNext runs with it
        // held.
        postToMain([self, message] { self->onError(-1, message); });
    });
}

// --- workers --------------------------------------------------------------

void WalletImpl::doNextFetch() {
    // Plain this is enough in the request: perform calls it before returning, and the worker's
    // body holds a shared pointer all that time.
    perform([this](State& state) { requestState(state); }, &WalletImpl::onFetchSuccess);
}

void WalletImpl::doNextConsume(const std::string& voucherId) {
    perform([this, voucherId](State& state) { requestConsume(voucherId, state); }, &WalletImpl::onConsumeSuccess);
}

void WalletImpl::doNextMove(const lang::Ptr<IdentityLevel2>& source) {
    perform([this, source](State& state) { requestMove(source, state); }, &WalletImpl::onMoveSuccess);
}

void WalletImpl::perform(const std::function<void(State&)>& request, void (WalletImpl::*success)()) {
    // The wallet went away before this worker began: nothing is sent.
    if (isClosed()) return;
    std::shared_ptr<WalletImpl> self = shared_from_this();
    State state;
    int32_t code = 0;
    std::string message;
    try {
        request(state);
    } catch (const CloudServiceException& e) {
        code = e.getErrorCode();
        message = e.what();
    } catch (const std::exception& e) {
        // Any other standard exception has no status to offer and becomes -1, a code that lets a
        // consume be retried. This handler must follow the more specific one.
        code = -1;
        message = e.what();
    }
    // What was read is applied, also from an answer that failed part-way.
    apply(state);
    // apply ran before either post, so the completion finds this answer's state in the members.
    if (code == 0) {
        postToMain([self, success] { ((*self).*success)(); });
        return;
    }
    // The failure's text may hold the service's answer: only the code is logged.
    lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "wallet request failed: %d",
                     static_cast<int>(code));
    postToMain([self, code, message] { self->onError(code, message); });
}

void WalletImpl::requestState(State& state) {
    WalletRequest request("state");
    request.addParameter({"provider", m_provider});
    net::HttpResponse response = AuthenticatedHttpClient().get(m_identity.get(), request, 0);
    // The pending ids are read after the exchange, so a consume recorded while the request was
    // under way is filtered out too.
    parseState(response.body, state, getPendingConsumes());
}

void WalletImpl::requestConsume(const std::string& voucherId, State& state) {
    JSON body(JSON::ObjectType{});
    body["id"] = voucherId;
    body["provider"] = m_provider;
    WalletRequest request("consume");
    request.setBody(JsonBody(body));
    net::HttpResponse response = AuthenticatedHttpClient().post(m_identity.get(), request, 0, 0);
    parseState(response.body, state, getPendingConsumes());
}

void WalletImpl::requestMove(const lang::Ptr<IdentityLevel2>& source, State& state) {
    // Checked first because the token below is fetched through this pointer.
    if (!source) throw CloudServiceException("no source identity to move from");
    JSON body(JSON::ObjectType{});
    // A bearer token of another account: it goes in this body only, which
    // is never logged.
    body["sourceAccountToken"] = source->getAccessToken(0);
    body["provider"] = m_provider;
    WalletRequest request("move");
    request.setBody(JsonBody(body));
    net::HttpResponse response = AuthenticatedHttpClient().post(m_identity.get(), request, 0, 0);
    parseState(response.body, state, getPendingConsumes());
}

void WalletImpl::apply(const State& state) {
    Lock lock(m_lock);
    // A part that is present replaces the old one whole, without merging. An empty "vouchers"
    // array clears the list, while an answer without that key leaves it alone.
    if (state.vouchers) m_vouchers = *state.vouchers;
    if (state.balances) m_balances = *state.balances;
    if (state.availableLimit) m_availableLimit = *state.availableLimit;
}

// --- answers --------------------------------------------------------------

void WalletImpl::parseState(const std::string& body, State& state, const std::vector<std::string>& pending) {
    try {
        JSON answer;
        try {
            answer.parse(body);
        } catch (const JSON::ParseError&) {
            // The parser takes no bare scalar at the top; a scalar is valid
            // JSON, no object, and so an answer that changes nothing.
            if (isScalar(body)) return;
            // Goes on to the outer handler, which turns it into the service exception with code
            // -4.
            throw;
        }
        if (!answer.isObject()) return;  // an empty or other answer changes nothing
        // emplace puts an empty list into state before any element is read, and setVouchers fills
        // it in place. If the third element throws, the first two are still in state for perform
        // to apply.
        if (answer.hasArray("vouchers")) setVouchers(answer.get("vouchers"), state.vouchers.emplace(), pending);
        if (answer.hasArray("balances")) setBalances(answer.get("balances"), state.balances.emplace());
        if (answer.hasNumber("availableLimit")) state.availableLimit = answer.getFloat("availableLimit");
    } catch (const JSON::JSONException& e) {
        throw CloudServiceException(std::string("Response JSON parsing failed: ") + e.what(), -4);
    }
}

void WalletImpl::setVouchers(const JSON& array, std::vector<Voucher>& vouchers,
                             const std::vector<std::string>& pending) {
    vouchers.clear();
    for (const JSON& element : array.getArray()) {
        if (!element.hasString("id")) continue;
        const std::string& id = element.getString("id");
        // A pending voucher is passed over before its other members are read, so it cannot fail
        // the answer by lacking one. After this test a missing productId or consumable throws.
        if (std::find(pending.begin(), pending.end(), id) != pending.end()) continue;
        const std::string& productId = element.getString("productId");
        const bool consumable = element.getBool("consumable");
        // The optional members fall back to an empty text or UNKNOWN when absent or of another
        // type; an object in clientData is kept as its JSON text.
        const std::string clientData = element.hasObject("clientData") ? element.get("clientData").toString(0) : "";
        const Voucher::SourceType sourceType =
            element.hasString("sourceType") ? parseSourceType(element.getString("sourceType")) : Voucher::UNKNOWN;
        const std::string sourceId = element.hasString("sourceId") ? element.getString("sourceId") : "";
        vouchers.emplace_back(id, productId, consumable, clientData, sourceType, sourceId);
    }
}

void WalletImpl::setBalances(const JSON& array, std::vector<Balance>& balances) {
    balances.clear();
    for (const JSON& element : array.getArray()) {
        // "balance" wins when both numbers are present. An element with neither is skipped, but
        // one with a number and no currency throws.
        if (element.hasNumber("balance"))
            balances.emplace_back(element.getString("currency"), element.getFloat("balance"));
        else if (element.hasNumber("amount"))
            balances.emplace_back(element.getString("currency"), element.getFloat("amount"));
    }
}

// --- completions (main thread) ----------------------------------------------

bool WalletImpl::takeFront(WalletAsyncRequest& kind, WalletCallbacks& callbacks) {
    // The caller holds m_lock. The front must be popped before startNext, which would otherwise
    // start the same request again; the callbacks are copied out first because popping destroys
    // them.
    if (m_closed || m_queue.empty()) return false;
    kind = m_queue.front().first;
    callbacks = m_queue.front().second;
    m_queue.pop_front();
    startNext();
    return true;
}

void WalletImpl::onFetchSuccess() {
    WalletAsyncRequest kind;
    WalletCallbacks callbacks;
    std::vector<Balance> balances;
    std::vector<Voucher> vouchers;
    {
        Lock lock(m_lock);
        if (!takeFront(kind, callbacks)) return;
        // Copied under the same lock that started the next request. That request's worker needs
        // the lock to apply its answer, so the callback gets the state as it stood when this
        // request completed.
        balances = m_balances;
        vouchers = m_vouchers;
    }
    if (callbacks.fetchSuccess) callbacks.fetchSuccess(balances, vouchers);
}

void WalletImpl::onConsumeSuccess() {
    WalletAsyncRequest kind;
    WalletCallbacks callbacks;
    std::vector<Voucher> vouchers;
    {
        Lock lock(m_lock);
        if (!takeFront(kind, callbacks)) return;
        vouchers = m_vouchers;
    }
    if (callbacks.consumeSuccess) callbacks.consumeSuccess(callbacks.voucherId, vouchers);
}

void WalletImpl::onMoveSuccess() {
    WalletAsyncRequest kind;
    WalletCallbacks callbacks;
    {
        Lock lock(m_lock);
        if (!takeFront(kind, callbacks)) return;
    }
    // The lock is released by now, so the callback may queue further requests. The local callbacks
    // object keeps the source alive during the call.
    if (callbacks.moveSuccess) callbacks.moveSuccess(callbacks.source.get(), m_provider);
}

void WalletImpl::onError(int32_t code, const std::string& message) {
    WalletAsyncRequest kind;
    WalletCallbacks callbacks;
    {
        Lock lock(m_lock);
        if (!takeFront(kind, callbacks)) return;
    }
    // Codes such as -1, -4 or 500 are retried, while 404 is final. Attempts 0 to 4 lead to a retry
    // and attempt 5 does not, so a voucher is tried at most six times. The error callback stays
    // silent until then.
    if (kind == CONSUME && !isFinalConsumeCode(code) && callbacks.attempt < MAX_CONSUME_RETRIES) {
        // No judgement on the voucher: try again later, at the back of the
        // queue. The retry does not keep a wallet that has gone.
        std::weak_ptr<WalletImpl> weak = weak_from_this();
        lang::event::enqueue(retryDelay(callbacks.attempt), [weak, callbacks] {
            if (std::shared_ptr<WalletImpl> self = weak.lock())
                self->consume(callbacks.voucherId, callbacks.consumeSuccess, callbacks.error, callbacks.attempt + 1);
        });
        return;
    }
    if (callbacks.error) callbacks.error(code, kind == CONSUME ? callbacks.voucherId : message);
}

float WalletImpl::retryDelay(int attempt) {
    float delay = FIRST_RETRY_DELAY;
    // Attempts 0 to 3 give 30, 60, 120 and 240 seconds; attempt 4 doubles to 480 and is cut to
    // 300. Stopping at the maximum keeps the doubling bounded for large attempts.
    for (int i = 0; i < attempt && delay < MAX_RETRY_DELAY; ++i) delay *= 2;
    return std::min(delay, MAX_RETRY_DELAY);
}

// --- state ----------------------------------------------------------------

std::vector<Voucher> WalletImpl::getVouchers() const {
    Lock lock(m_lock);
    return m_vouchers;
}

std::vector<Balance> WalletImpl::getBalances() const {
    Lock lock(m_lock);
    return m_balances;
}

float WalletImpl::getAvailableLimit() const {
    Lock lock(m_lock);
    return m_availableLimit;
}

// --- the pending-consume record -----------------------------------------------

const char* WalletImpl::sectionKey() {
    return settings::kWalletSectionKey;
}

JSON WalletImpl::loadRecovery() {
    util::RegistryAccessor registry;
    // The list is copied while the registry access is still open. Absence gives a JSON value that
    // is not an array, which getPendingConsumes tests for.
    const JSON* list = consumeList(registry.getRoot());
    return list ? *list : JSON();
}

void WalletImpl::saveRecovery(const JSON& list) {
    // Replaces the whole list. A load followed by a save makes two registry accesses, and a change
    // made between them would be overwritten; adding or removing a single id uses one.
    util::RegistryAccessor registry;
    writeList(registry.getRoot(), list);
}

std::vector<std::string> WalletImpl::getPendingConsumes() {
    std::vector<std::string> ids;
    const JSON list = loadRecovery();
    if (!list.isArray()) return ids;
    for (const JSON& id : list.getArray())
        if (id.isString() && !id.getString().empty()) ids.push_back(id.getString());
    return ids;
}

// Each change reads and writes under one registry access, so two threads
// never lose each other's change.
void WalletImpl::addPendingConsume(const std::string& voucherId) {
    util::RegistryAccessor registry;
    JSON list = listIn(registry.getRoot());
    // An id already listed is not added again, so one removal is enough to clear it.
    for (const JSON& id : list.getArray())
        if (id.isString() && id.getString() == voucherId) return;
    list.getArray().push_back(JSON(voucherId));
    writeList(registry.getRoot(), list);
}

void WalletImpl::removePendingConsume(const std::string& voucherId) {
    util::RegistryAccessor registry;
    JSON list = listIn(registry.getRoot());
    auto& ids = list.getArray();
    for (auto it = ids.begin(); it != ids.end(); ++it)
        if (it->isString() && it->getString() == voucherId) {
            // Erasing invalidates the iterator, so the loop must end here. An id that is not
            // listed leaves the registry unwritten.
            ids.erase(it);
            writeList(registry.getRoot(), list);
            return;
        }
}

}  // namespace qcs::wallet
