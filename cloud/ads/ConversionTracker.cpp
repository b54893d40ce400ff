#include "cloud/ads/ConversionTracker.h"

#include <atomic>

#include "cloud/ads/AdAnswers.h"
#include "cloud/ads/AdsRequest.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/WorkerExitOrder.h"
#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "cloud/core/FormDataBody.h"
#include "engine/lang/Log.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/ConversionTracker";

// Written on the main thread only (track and the posted result); atomic so
// that tests may read it anywhere.
std::atomic<int> trackingState{ConversionTracker::IDLE};
// The thread that sends; released on the main thread once its body ended.
// Made after what the thread touches, so that at exit it goes first and
// joins a send while those still exist.
lang::Ptr<lang::Thread>& conversionThread() {
    static const bool prepared = (prepareWorkerExitOrder(), true);
    (void)prepared;
    static lang::Ptr<lang::Thread> thread;
    return thread;
}

int sendConversionEvent(const lang::Ptr<Identity>& identity) {
    try {
        AdsRequest request("track/download");
        ParameterList form;
        addParameter(form, "did", getDeviceId());
        const auto defaults = Config::getDefaultCustomerParameters();
        if (!defaults.empty()) addParameter(form, "cs", compactJson(defaults));
        request.setBody(FormDataBody(form));
        AuthenticatedHttpClient().post(identity.get(), request, 1, 0);
        util::RegistryAccessor registry;
        util::JSON& root = registry.getRoot();
        // A section of another kind holds nothing readable: it becomes the
        // section the mark goes into, or the report would go at every start.
        if (!root.hasObject("ads")) root["ads"] = util::JSON(util::JSON::ObjectType());
        root["ads"]["conversionTracked"] = true;
        return ConversionTracker::DONE;
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "sendConversionEvent", __LINE__, lang::log::LEVEL_WARNING, "Failed: %s",
                         e.what());
        return ConversionTracker::IDLE;
    }
}

}  // namespace

void ConversionTracker::track(const lang::Ptr<Identity>& identity) {
    if (trackingState.load() != IDLE) return;
    if (!identity) {
        const char* text = "Identity parameter cannot be null";
        lang::log::write(TAG, __FILE__, "track", __LINE__, lang::log::LEVEL_ERROR, "%s", text);
        throw CloudServiceException(text);
    }
    try {
        util::RegistryAccessor registry;
        const util::JSON& root = registry.getRoot();
        if (root.hasObject("ads") && root.get("ads").hasKey("conversionTracked")) {
            trackingState.store(DONE);
            return;
        }
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "track", __LINE__, lang::log::LEVEL_WARNING, "Failed to read registry: %s",
                         e.what());
    }
    trackingState.store(SENDING);
    try {
        lang::Ptr<Identity> who = identity;
        lang::Ptr<lang::Thread>& slot = conversionThread();
        slot = new lang::Thread(lang::Functor([who] {
                                                const int result = sendConversionEvent(who);
                                                lang::event::enqueue(0.0f, [result] {
                                                    conversionThread() = nullptr;
                                                    trackingState.store(result);
                                                });
                                            }),
                                            true);
    } catch (const std::exception& e) {
        trackingState.store(IDLE);
        lang::log::write(TAG, __FILE__, "track", __LINE__, lang::log::LEVEL_WARNING, "Failed to spawn a thread: %s",
                         e.what());
    }
}

ConversionTracker::TrackingState ConversionTracker::getTrackingState() {
    return static_cast<TrackingState>(trackingState.load());
}

void ConversionTracker::reset() {
    conversionThread() = nullptr;
    trackingState.store(IDLE);
}

}  // namespace qcs::ads
