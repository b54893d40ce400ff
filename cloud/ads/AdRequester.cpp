/*
 * Builds the form posts for one placement's ad and tracking, sends them and turns the outcome into
 * events. fetch() drives the state from LOADING to LOADED or FAILED and carries the passback value
 * from one answer to a later request. Tracking leaves that state alone and reports through its own
 * event. The mutex guards the state and the context, and it is not held while a request is on its
 * way.
 */
#include "cloud/ads/AdRequester.h"

#include "cloud/ads/AdsRequest.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "cloud/core/FormDataBody.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/event/Events.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/Ad";

// The form as a POST of the ads service, with the user-agent line when known.
net::HttpResponse post(const lang::Ptr<Config>& config, const std::string& path, const ParameterList& form) {
    AdsRequest request(path);
    // The form becomes the body of the request, and an empty user-agent line is left out rather
    // than sent as an empty header.
    request.setBody(FormDataBody(form));
    const std::string userAgent = getUserAgentHeader();
    if (!userAgent.empty()) request.addHeader(userAgent);
    return AuthenticatedHttpClient().post(config->getIdentity().get(), request, 1, 0);
}

}  // namespace

AdRequester::AdRequester(const std::string& placement, const lang::Ptr<Config>& config)
    : m_placement(placement), m_config(config) {
    fillUserAgentHeader();
}

AdRequester::~AdRequester() = default;

std::string AdRequester::getUserAgentHeader() {
    return qcs::ads::getUserAgentHeader();
}

AdRequester::State AdRequester::getState() const {
    lang::MutexLock lock(m_mutex);
    return m_state;
}

void AdRequester::setContext(const std::map<std::string, std::string>& context) {
    lang::MutexLock lock(m_mutex);
    m_context = context;
}

// Posting under the lock keeps the events in the same order as the state changes. A repeated state
// posts nothing, so listeners do not hear the same state twice in a row.
void AdRequester::settle(State state, const Description& description) {
    lang::MutexLock lock(m_mutex);
    if (state == m_state) return;
    m_state = state;
    lang::event::post(stateChanged, m_placement, state, description);
}

void AdRequester::fetch(int32_t width, int32_t height, bool usePassback) {
    {
        // Test and change share one lock, so of two overlapping calls just one goes on. The block
        // ends before the request, so getState() and setContext() do not wait for the network.
        lang::MutexLock lock(m_mutex);
        if (m_state == LOADING) return;
        m_state = LOADING;
        lang::event::post(stateChanged, m_placement, LOADING, Description());
    }
    Description description;
    try {
        m_config->applyDefaultCustomerParameters();
        ParameterList form = m_config->getParameters(m_placement);
        addParameter(form, "ctx", m_placement);
        // Suppose the last answer carried passback "A". A call with usePassback moves it to
        // m_passbackInfo and sends "pi" = "A", and later calls without usePassback send "A" again.
        // If the last answer carried none, usePassback empties the info and "pi" is left out.
        if (usePassback) {
            m_passbackInfo = m_passbackToken;
            m_passbackToken.clear();
        }
        if (!m_passbackInfo.empty()) addParameter(form, "pi", m_passbackInfo);
        if (width > 0 && height > 0) {
            addParameter(form, "vw", std::to_string(width));
            addParameter(form, "vh", std::to_string(height));
        }
        const net::HttpResponse response = post(m_config, "ad", form);
        description = readAdDescription(response.body);
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "fetch", __LINE__, lang::log::LEVEL_ERROR, "%s failed: %s",
                         m_placement.c_str(), e.what());
        // Leaves LOADING after a failure; otherwise the test at the top would drop all later
        // fetches.
        settle(FAILED, Description());
        return;
    }
    auto passback = description.find("passback");
    // An answer without "passback" clears the token, so the value of an older answer is not taken
    // for this one's.
    m_passbackToken = passback == description.end() ? std::string() : passback->second;
    const bool hasAd = description.count("type") > 0;
    auto category = description.find("category");
    if (hasAd && category != description.end() && category->second == "direct-ad") m_config->countDirectAd();
    // An answer without "type" counts as no ad, but its other keys still reach the listeners with
    // FAILED.
    settle(hasAd ? LOADED : FAILED, description);
}

void AdRequester::sendTrackingEvent(const std::string& path, const std::string& idKey, const std::string& id,
                                    int32_t percentage) {
    // Listeners of trackingDone get no event in this case, so they must not wait for one after
    // each call.
    if (id.empty()) {
        lang::log::write(TAG, __FILE__, "sendTrackingEvent", __LINE__, lang::log::LEVEL_ERROR,
                         "%s called with an empty id", path.c_str());
        return;
    }
    try {
        ParameterList form;
        addParameter(form, "ctx", m_placement);
        addParameter(form, "did", getDeviceId());
        addParameter(form, idKey, id);
        if (percentage != -1) addParameter(form, "percentComplete", std::to_string(percentage));
        // insert() keeps keys that are already there, so a default customer parameter wins over
        // the placement context. With a default "level" of "3" and a context of "level" = "5" and
        // "room" = "a", the result has "level" = "3" and "room" = "a".
        std::map<std::string, std::string> values = Config::getDefaultCustomerParameters();
        {
            lang::MutexLock lock(m_mutex);
            values.insert(m_context.begin(), m_context.end());
        }
        // Assigned last, so the screen size replaces a "width" or "height" from either source.
        values["width"] = std::to_string(m_config->getScreenWidth());
        values["height"] = std::to_string(m_config->getScreenHeight());
        addParameter(form, "cs", compactJson(values));
        const net::HttpResponse response = post(m_config, path, form);
        lang::event::post(trackingDone, m_placement, path, true, readTrackingVoucher(response.body));
    } catch (const std::exception& e) {
        // A failure is posted too, with an empty voucher id, so a call with an id is answered
        // either way.
        lang::event::post(trackingDone, m_placement, path, false, std::string());
        lang::log::write(TAG, __FILE__, "sendTrackingEvent", __LINE__, lang::log::LEVEL_ERROR,
                         "%s for %s failed: %s", path.c_str(), m_placement.c_str(), e.what());
    }
}

// The -1 keeps "percentComplete" out of the form.
void AdRequester::trackImage(const std::string& adId) {
    sendTrackingEvent("track/image", "adId", adId, -1);
}

void AdRequester::trackLink(const std::string& linkId) {
    sendTrackingEvent("track/link", "linkId", linkId, -1);
}

// The value travels as "percentComplete", under the same key as video progress; -1 would leave it
// out.
void AdRequester::trackLink(const std::string& linkId, int32_t value) {
    sendTrackingEvent("track/link", "linkId", linkId, value);
}

void AdRequester::trackVideo(const std::string& adId, int32_t percentage) {
    sendTrackingEvent("track/video", "adId", adId, percentage);
}

}  // namespace qcs::ads
