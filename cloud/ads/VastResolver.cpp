/*
 * Follows a chain of ad documents and reduces it to one playable result. resolve parses the given
 * text, then fetches and parses each wrapped document in turn, merging its entries into a single
 * table until a document names no further address. fetch applies the address rule, the limits and
 * the cancel flag to each request. The media file, click-through and delivery are read only after
 * the whole chain is merged, and a failure on the way leaves by exception, without a partial
 * result.
 */
#include "cloud/ads/VastResolver.h"

#include <algorithm>
#include <chrono>

#include "cloud/ads/TrackingAddress.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpStatusText.h"

namespace qcs::ads {

namespace {

using Clock = std::chrono::steady_clock;

// A null flag means that the caller cannot cancel.
void checkCancelled(const std::shared_ptr<std::atomic<bool>>& cancelled) {
    if (cancelled && cancelled->load()) throw CloudServiceException("Cancelled");
}

std::string fetch(const std::string& url, const std::string& userAgent, int timeoutMs,
                  const std::shared_ptr<std::atomic<bool>>& cancelled) {
    if (!isAcceptableTrackingAddress(url)) throw CloudServiceException("Refused wrapper address");
    lang::Ptr<net::HttpRequest> http(new net::HttpRequest());
    http->setTimeout(timeoutMs);
    http->setMaxBodySize(VastResolver::MAX_DOCUMENT_BYTES);
    // Redirect targets are held to the same rule as the first address; otherwise an accepted
    // address could lead on to a refused one.
    http->setRedirectCheck(isAcceptableTrackingAddress);
    // Taken also while the server sends nothing: the view's end waits on it.
    if (cancelled) http->setCancelFlag(cancelled);
    if (!userAgent.empty()) http->setHeader(userAgent);
    net::HttpResponse response;
    try {
        response = http->executeGet(url);
    } catch (const std::exception& e) {
        // An aborted transfer is the cancel's doing.
        checkCancelled(cancelled);
        throw CloudServiceException(e.what());
    }
    // Checked before the status, so a cancel that coincides with an error answer is reported as
    // "Cancelled" and not as an HTTP failure.
    checkCancelled(cancelled);
    if (response.status < 200 || response.status > 299)
        throw CloudServiceException(net::getHttpStatusText(response.status), response.status);
    return response.body;
}

}  // namespace

std::string VastResolver::first(const VastTable& table, const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

VastResolver::Result VastResolver::resolve(const std::string& text, const std::string& userAgent,
                                           const std::shared_ptr<std::atomic<bool>>& cancelled) {
    Result result;
    result.table = HVTVastParser(text).parse();
    VastTable& table = result.table;
    std::string uri = first(table, "VASTAdTagURI");
    // One deadline for the whole chain, fixed before the first fetch, so that several slow servers
    // cannot add up their separate timeouts.
    const auto deadline = Clock::now() + std::chrono::milliseconds(CHAIN_TIMEOUT_MS);
    for (int fetches = 0; !uri.empty(); ++fetches) {
        checkCancelled(cancelled);
        // Reached only when yet another address is waiting: five fetches may succeed, and a sixth
        // is refused before it starts.
        if (fetches == MAX_WRAPPERS)
            throw CloudServiceException("Too many wrappers - more than " + std::to_string(MAX_WRAPPERS) +
                                        " documents");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw CloudServiceException("Wrapper chain timed out");
        // Each fetch gets the smaller of its own limit and the time left: with 25 s used, 5000 ms
        // remain and replace the usual 10000.
        const std::string body = fetch(uri, userAgent, static_cast<int>(std::min<long long>(left, FETCH_TIMEOUT_MS)), cancelled);
        VastTable wrapped = HVTVastParser(body).parse();
        // Read from the new document alone, because the merged table still holds the addresses
        // already followed.
        uri = first(wrapped, "VASTAdTagURI");
        if (!uri.empty()) {
            auto [begin, end] = table.equal_range("VASTAdTagURI");
            // The comparison must come before the merge: once inserted, the new address would
            // match itself. The table holds every address followed so far, including the one from
            // the original text, and the match is exact, character by character.
            if (std::any_of(begin, end, [&uri](const auto& pair) { return pair.second == uri; }))
                throw CloudServiceException("Duplicate URIs found - possible loop detected");
        }
        // multimap::insert keeps equal keys in arrival order.
        for (auto& pair : wrapped) table.insert(std::move(pair));
    }
    result.mediaUrl = first(table, "MediaFile");
    if (result.mediaUrl.empty()) throw CloudServiceException("No MediaFile provided");
    // Addresses from the ad's documents: web addresses only.
    if (!isWebAddress(result.mediaUrl)) throw CloudServiceException("Refused MediaFile address");
    result.clickThrough = first(table, "ClickThrough");
    // A click-through is optional, so a refused one is blanked and the ad still plays, whereas a
    // refused media file ends the resolve.
    if (!result.clickThrough.empty() && !isWebAddress(result.clickThrough)) result.clickThrough.clear();
    auto delivery = table.find("delivery");
    // "progressive" gives true and any other non-empty text false; a missing or empty delivery
    // leaves cacheable unset.
    if (delivery != table.end() && !delivery->second.empty()) result.cacheable = delivery->second == "progressive";
    return result;
}

}  // namespace qcs::ads
