/*
 * Builds request addresses, runs each request on its own worker and hands the outcome back through
 * the main thread's queue. A public operation gives start a function that makes the address, a
 * flag for fetching and a Finish that unpacks the answer; run adds the token, does the GET and
 * turns a std::exception into the failure callback. The count under m_lock goes up before the
 * thread is created and down after run returns, which is what waitUntilIdle relies on. Callbacks
 * may be empty functions, as they are tested just before the call.
 */
#include "cloud/channel/ChannelRequests.h"

#include <exception>
#include <utility>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Identity.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/TokenTransport.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"
#include "engine/net/HttpRequest.h"
#include "engine/pf/Locale.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

void postToMain(std::function<void()> call) {
    lang::event::post(lang::event::CALL_FUNCTION, lang::event::Function(std::move(call)));
}

void postFailure(const ChannelRequests::FailureCallback& failure) {
    postToMain([failure] {
        if (failure) failure();
    });
}

// The process-wide cloud time-out, or its fallback while none is set.
int requestTimeout() {
    const int timeout = qcs::HttpClient::instance()->getDefaultTimeout();
    // Zero and negative values both count as not set.
    return timeout > 0 ? timeout : qcs::HttpClient::FALLBACK_TIMEOUT_MS;
}

}  // namespace

ChannelRequests::ChannelRequests(std::shared_ptr<ChannelConfiguration> configuration,
                                 const lang::Ptr<qcs::Identity>& identity)
    : m_configuration(std::move(configuration)), m_identity(identity) {
    // Tests the member, because the parameter was moved from and is null by now.
    if (!m_configuration)
        throw qcs::CloudServiceException("ChannelRequests::ChannelRequests: Invalid 'config' argument.");
    if (!m_identity)
        throw qcs::CloudServiceException("ChannelRequests::ChannelRequests: Invalid 'identity' in config.");
}

ChannelRequests::~ChannelRequests() = default;

int ChannelRequests::runningRequests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

// The count is tested before the first wait, so an idle object answers at once. True means that no
// worker runs, not that the callbacks have run: they may still be queued for the main thread, so
// waiting here does not deliver them.
bool ChannelRequests::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_idle.wait_for(lock, timeout, [this] { return m_running == 0; });
}

void ChannelRequests::workerEnded() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Zero is the one value the waiting predicate accepts, so earlier endings wake nobody.
    if (--m_running == 0) m_idle.notify_all();
}

void ChannelRequests::run(const std::function<std::string()>& makeAddress, bool fetch, const Finish& finish,
                          const FailureCallback& failure) {
    try {
        // Made inside the try, so an exception while building the address is reported as a failure
        // too.
        std::string address = makeAddress();
        const std::string token = m_identity->getAccessToken(0);
        // Joined with "&", so makeAddress must return an address that already has its "?": "x?a=1"
        // becomes "x?a=1&accessToken=...".
        address += "&accessToken=" + qcs::urlEncode(token);
        // Without a fetch, finish gets the finished address where a body would be;
        // getChannelFrontUrl relies on this.
        if (!fetch) {
            finish(address, token);
            return;
        }
        lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
        request->setTimeout(requestTimeout());
        request->setMaxBodySize(MAX_ANSWER_BYTES);
        // A cloud request: another origin's answer is never taken for the channel's.
        request->setRedirectCheck(
            [address](const std::string& next) { return qcs::mayFollowRedirect(address, next, false); });
        const net::HttpResponse response = request->executeGet(address);
        // Other success codes, such as 204, fail as well. The body and status put into the
        // exception go no further than the catch below.
        if (response.status != 200) throw qcs::CloudServiceException(response.body, response.status);
        // Still inside the try, so a finish that throws leads to the failure callback. It must
        // therefore post its success as its last step, or both callbacks could run.
        finish(response.body, token);
    } catch (const std::exception&) {
        // Transport, status, JSON and login failures alike; the address
        // carries the token, so nothing is logged.
        postFailure(failure);
    }
}

void ChannelRequests::start(std::function<std::string()> makeAddress, bool fetch, Finish finish,
                            const FailureCallback& failure) {
    {
        // Counted before the thread exists, so a fast worker cannot lower the count first and
        // waitUntilIdle cannot miss a request that was just started.
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_running;
    }
    // The worker's own reference keeps this object alive if the caller lets go of it during the
    // request.
    lang::Ptr<ChannelRequests> self(this);
    auto body = [self, makeAddress = std::move(makeAddress), fetch, finish = std::move(finish), failure] {
        self->run(makeAddress, fetch, finish, failure);
        self->workerEnded();
    };
    try {
        // Not joinable: the handle goes at once and the thread runs detached.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(body), false));
    } catch (const std::exception&) {
        // The body will never run, so the count taken above is given back here and the failure is
        // posted in its place; the caller still gets one callback.
        workerEnded();
        postFailure(failure);
    }
}

void ChannelRequests::getChannelFrontUrl(const FrontUrlCallback& success, const FailureCallback& failure) {
    // Locale and address are read on the calling thread here, unlike the fetching operations, and
    // the worker only adds the token.
    std::string locale = m_configuration->getViewOptions().locale;
    if (locale.empty()) {
        const std::vector<std::string> languages = pf::Locale().getPreferedLanguages();
        // The list is tested for emptiness first because front() on an empty vector is undefined.
        // An empty first entry also gives "en_EN"; later entries are not tried.
        locale = languages.empty() || languages.front().empty() ? "en_EN" : languages.front();
    }
    const std::string address = m_configuration->getFrontUrl() + "?" + m_configuration->getDeviceQuery() +
                                "&locale=" + qcs::urlEncode(locale);
    start([address] { return address; }, false,
          [success](const std::string& url, const std::string& token) {
              postToMain([success, url, token] {
                  if (success) success(url, token);
              });
          },
          failure);
}

void ChannelRequests::getNewContentCount(const std::string& fromEpoch, const CountCallback& success,
                                         const FailureCallback& failure) {
    std::shared_ptr<ChannelConfiguration> configuration = m_configuration;
    start(
        [configuration, fromEpoch] {
            // Runs on the worker, with the captured pointer holding the configuration.
            return configuration->getBaseUrl() + NEW_VIDEOS_PATH + "?fromEpoch=" + qcs::urlEncode(fromEpoch) + "&" +
                   configuration->getDeviceQuery();
        },
        true,
        [success](const std::string& body, const std::string&) {
            util::JSON answer;
            // Parsed before anything is posted, so text that is not JSON throws into run and only
            // the failure is reported.
            answer.parse(body);
            const int count = answer.hasNumber("newItems") ? answer.getInt("newItems") : 0;
            postToMain([success, count] {
                if (success) success(count);
            });
        },
        failure);
}

void ChannelRequests::getVideos(const std::string& videoId, const std::string& groupId, const TextCallback& success,
                                const FailureCallback& failure) {
    std::shared_ptr<ChannelConfiguration> configuration = m_configuration;
    start(
        [configuration, videoId, groupId] {
            // Both conditions must hold: with the gaming channel off, even its own group id gets
            // the ordinary path.
            const bool gaming = configuration->isGvcEnabled() && groupId == configuration->getGvcGroupId();
            std::string address = configuration->getBaseUrl() + (gaming ? GAMING_VIDEOS_PATH : CONTENT_VIDEOS_PATH);
            // For the id "42" the address is base, path, "/42", "?" and the device query; with an
            // empty id it names the list.
            if (!videoId.empty()) address += "/" + encodePathSegment(videoId);
            return address + "?" + configuration->getDeviceQuery();
        },
        true,
        [success](const std::string& body, const std::string&) {
            postToMain([success, body] {
                if (success) success(body);
            });
        },
        failure);
}

void ChannelRequests::getAllVideos(const std::string& groupId, const TextCallback& success,
                                   const FailureCallback& failure) {
    // The empty video id is what selects the whole list.
    getVideos(std::string(), groupId, success, failure);
}

namespace {

// For reports where only the status counts: run has already checked for 200, so the body is
// dropped unread.
std::function<void(const std::string&, const std::string&)> ignoringBody(const ChannelRequests::DoneCallback& success) {
    return [success](const std::string&, const std::string&) {
        postToMain([success] {
            if (success) success();
        });
    };
}

}  // namespace

void ChannelRequests::logVideoPlaybackStarted(const std::string& playbackQuery, const DoneCallback& success,
                                              const FailureCallback& failure) {
    // The device query is read now, on the calling thread, while the base address is read later on
    // the worker.
    const std::string query = m_configuration->getDeviceQuery() + "&" + encodeQueryText(playbackQuery);
    std::shared_ptr<ChannelConfiguration> configuration = m_configuration;
    start([configuration, query] { return configuration->getBaseUrl() + PLAYBACK_STARTED_PATH + "?" + query; },
          true, ignoringBody(success), failure);
}

// Both values are encoded before they are joined, so an "&" inside an event stays part of its
// value.
void ChannelRequests::logTrackingEvent(const std::string& videoId, const std::string& event,
                                       const DoneCallback& success, const FailureCallback& failure) {
    const std::string query = "&id=" + qcs::urlEncode(videoId) + "&event=" + qcs::urlEncode(event);
    std::shared_ptr<ChannelConfiguration> configuration = m_configuration;
    start([configuration, query] { return configuration->getBaseUrl() + TRACKING_EVENT_PATH + "?" + query; },
          true, ignoringBody(success), failure);
}

}  // namespace channel
