#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "cloud/core/Identity.h"
#include "cloud/core/Parameters.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

// The form parameters every ad request carries: who the device is, its
// screen and network, what the client plays, which tracked games are
// installed, the game's customer parameters (per placement too), the session
// time and the count of direct ads. The game changes it on the main thread
// while the ads worker reads it, so every access to its state holds its
// mutex. Held by shared ownership (the ads manager and every requester), so
// that a request still running never reads a config that is gone.
class Config : public lang::Object {
public:
    // Milliseconds on a clock that never steps back (the session time).
    using Clock = std::function<int64_t()>;

    // The supported ad kinds and versions, sent as "av".
    static constexpr const char* SUPPORTED_ADS = "video=1.2,interstitial=1.0,rm=1.0,vast=1.0,sdk=1.13.4";

    // Throws qcs::CloudServiceException for a null identity. Makes the
    // process-wide install tracker with this identity when there is none
    // yet. clock: lang::currentTimeMillis when empty. Main thread.
    explicit Config(const lang::Ptr<Identity>& identity, Clock clock = Clock());
    ~Config() override;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    const lang::Ptr<Identity>& getIdentity() const { return m_identity; }
    int32_t getScreenWidth() const { return m_screenWidth; }
    int32_t getScreenHeight() const { return m_screenHeight; }

    // An empty map does nothing. Otherwise, once the device defaults have
    // been applied, the customer map starts again from them; each entry is
    // added unless its key is there already; "cs" takes the map's JSON.
    void setCustomerParameters(const std::map<std::string, std::string>& parameters);
    // A non-empty map replaces the placement's own "cs" values; an empty one
    // removes them.
    void setPlacementParameters(const std::string& placement, const std::map<std::string, std::string>& parameters);
    // The session starts now: later requests carry "sd".
    void startSession();
    // Raises "si" by one (a direct ad was given).
    void countDirectAd();
    // The first call merges the device defaults into the customer
    // parameters (the defaults win) and sets "cs"; later calls do nothing.
    void applyDefaultCustomerParameters();
    // The pairs of one request for placement, in order: "did", "mn", "sw",
    // "sh", "nt" (when known), "av", "ia", "cs" (when set; the placement's
    // own values win over the customer ones), "sd" (once a session started:
    // whole seconds since), "si".
    ParameterList getParameters(const std::string& placement);

    // The "cs" values describing the device, read once per process:
    // "advertisingId" and "advertisingTracking" (only while the player allows
    // tracking), "bundleId" (when known), "ppi". Any thread.
    static std::map<std::string, std::string> getDefaultCustomerParameters();
    // Forgets them, so that the next call reads the platform again (tests).
    static void forgetDefaultCustomerParameters();

private:
    const lang::Ptr<Identity> m_identity;
    const int32_t m_screenWidth;
    const int32_t m_screenHeight;
    const Clock m_clock;

    // All guarded by m_mutex.
    int64_t m_sessionStart = -1;
    int32_t m_directAdCount = 1;
    ParameterList m_parameters;
    std::map<std::string, std::string> m_customerParameters;
    std::map<std::string, std::map<std::string, std::string>> m_placementParameters;
    bool m_defaultsApplied = false;
    mutable lang::Mutex m_mutex;
};

}  // namespace qcs::ads
