#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "cloud/ads/AdAnswers.h"
#include "cloud/ads/Config.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"

namespace qcs::ads {

// Talks to the ads service for one placement: fetches its ad description
// ("ad") and sends its tracking ("track/image", "track/link",
// "track/video"). fetch and the tracking calls run on the ads worker, one at
// a time; both events are posted, so their listeners run on the main thread
// in posting order. Nothing is thrown to the caller of fetch or tracking.
class AdRequester : public lang::Object {
public:
    enum State { NONE = 0, LOADING = 1, LOADED = 2, FAILED = 3 };

    // (placement, state, description)
    lang::event::Event<void(const std::string&, State, const Description&)> stateChanged;
    // (placement, path, succeeded, voucher id)
    lang::event::Event<void(const std::string&, const std::string&, bool, std::string)> trackingDone;

    // Fills the process's user-agent header line when still empty. Main thread.
    AdRequester(const std::string& placement, const lang::Ptr<Config>& config);
    ~AdRequester() override;
    AdRequester(const AdRequester&) = delete;
    AdRequester& operator=(const AdRequester&) = delete;

    static std::string getUserAgentHeader();
    std::string getPlacement() const { return m_placement; }
    State getState() const;
    // Replaces the placement context sent in the tracking "cs". Main thread.
    void setContext(const std::map<std::string, std::string>& context);

    // One ad request (dropped while one runs): LOADING, then LOADED when the
    // answer has "type", else FAILED (with the answer's keys, or empty after
    // a failure). usePassback sends the last answer's "passback" as "pi",
    // which later requests keep sending. "vw"/"vh" only for a size > 0.
    void fetch(int32_t width, int32_t height, bool usePassback);
    // One tracking request; percentage -1 sends none. An empty id sends
    // nothing and posts nothing.
    void sendTrackingEvent(const std::string& path, const std::string& idKey, const std::string& id,
                           int32_t percentage);
    void trackImage(const std::string& adId);
    void trackLink(const std::string& linkId);
    void trackLink(const std::string& linkId, int32_t value);
    void trackVideo(const std::string& adId, int32_t percentage);

private:
    // Under m_mutex: moves to state and posts it when it differs.
    void settle(State state, const Description& description);

    const std::string m_placement;
    State m_state = NONE;                          // guarded by m_mutex
    std::map<std::string, std::string> m_context;  // guarded by m_mutex
    // Used by fetch only, on the worker.
    std::string m_passbackInfo;
    std::string m_passbackToken;
    mutable lang::Mutex m_mutex;
    const lang::Ptr<Config> m_config;
};

}  // namespace qcs::ads
