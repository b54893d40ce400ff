/*
 * Builds the form parameters an ad request carries and guards them against two threads. The
 * constructor collects the fixed device facts into m_parameters, the setters change the customer,
 * placement, session and counter state under m_mutex, and getParameters() copies that state out
 * and adds what must be fresh for the request. The device defaults live outside any config, in a
 * process-wide map with its own lock. Where both locks are needed, m_mutex is taken first, as in
 * applyDefaultCustomerParameters().
 */
#include "cloud/ads/Config.h"

#include <mutex>

#include "cloud/ads/AdAnswers.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/ads/InstallTracker.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "engine/lang/Clock.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/pf/DeviceInfo.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/Config";

// The device defaults of the process and their own lock (taken after a
// config's lock, never before).
std::mutex defaultsMutex;
// Empty means not read yet; see getDefaultCustomerParameters().
std::map<std::string, std::string> deviceDefaults;

// Runs in the initializer list, and m_identity is the first member, so a null identity throws
// before the device is queried or the install tracker is made.
const lang::Ptr<Identity>& checkedIdentity(const lang::Ptr<Identity>& identity) {
    if (!identity) {
        const char* text = "Identity cannot be null when creating Ads manager";
        lang::log::write(TAG, __FILE__, "Config", __LINE__, lang::log::LEVEL_ERROR, "%s", text);
        throw CloudServiceException(text);
    }
    return identity;
}

// values completed with every entry of more whose key it lacks.
std::map<std::string, std::string> completed(std::map<std::string, std::string> values,
                                             const std::map<std::string, std::string>& more) {
    // insert() skips a key that is present, so values wins: {a:1} completed with {a:2, b:3} gives
    // {a:1, b:3}. values is a copy, so the caller's map stays as it was.
    values.insert(more.begin(), more.end());
    return values;
}

}  // namespace

Config::Config(const lang::Ptr<Identity>& identity, Clock clock)
    : m_identity(checkedIdentity(identity)),
      m_screenWidth(qcs::ads::getScreenWidthPixels()),
      m_screenHeight(qcs::ads::getScreenHeightPixels()),
      m_clock(clock ? std::move(clock) : Clock([] { return static_cast<int64_t>(lang::currentTimeMillis()); })) {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    addParameter(m_parameters, "did", getDeviceId());
    addParameter(m_parameters, "mn", device->getManufacturer());
    addParameter(m_parameters, "sw", std::to_string(m_screenWidth));
    addParameter(m_parameters, "sh", std::to_string(m_screenHeight));
    const std::string network = getNetworkType();
    // An empty answer means the routes could not be read; the pair is then left out rather than
    // sent empty.
    if (!network.empty()) addParameter(m_parameters, "nt", network);
    addParameter(m_parameters, "av", SUPPORTED_ADS);
    // "ia" follows the tracker: each request reads its current text.
    addParameter(m_parameters, "ia", InstallTracker::sharedFor(m_identity)->getInstalledApps());
}

Config::~Config() = default;

void Config::setCustomerParameters(const std::map<std::string, std::string>& parameters) {
    if (parameters.empty()) return;
    lang::MutexLock lock(m_mutex);
    // With the defaults applied, customer values from earlier calls are dropped here. After
    // {level:1} and then {mode:2}, the map holds the defaults and mode, but not level. Without the
    // defaults, the calls add up.
    if (m_defaultsApplied) m_customerParameters = getDefaultCustomerParameters();
    m_customerParameters.insert(parameters.begin(), parameters.end());
    setParameter(m_parameters, "cs", compactJson(m_customerParameters));
}

void Config::setPlacementParameters(const std::string& placement,
                                    const std::map<std::string, std::string>& parameters) {
    lang::MutexLock lock(m_mutex);
    if (parameters.empty()) {
        m_placementParameters.erase(placement);
    } else {
        m_placementParameters[placement] = parameters;
    }
}

void Config::startSession() {
    lang::MutexLock lock(m_mutex);
    m_sessionStart = m_clock();
}

void Config::countDirectAd() {
    lang::MutexLock lock(m_mutex);
    ++m_directAdCount;
}

void Config::applyDefaultCustomerParameters() {
    lang::MutexLock lock(m_mutex);
    if (m_defaultsApplied) return;
    // The defaults are the first argument, so they win over a customer value of the same key.
    m_customerParameters = completed(getDefaultCustomerParameters(), m_customerParameters);
    setParameter(m_parameters, "cs", compactJson(m_customerParameters));
    m_defaultsApplied = true;
}

// Copies the guarded state in one locked block, so that the request sees one consistent set; the
// tracker and the clock are asked after the lock is released.
ParameterList Config::getParameters(const std::string& placement) {
    ParameterList list;
    int64_t sessionStart;
    int32_t directAds;
    {
        lang::MutexLock lock(m_mutex);
        list = m_parameters;
        auto own = m_placementParameters.find(placement);
        if (own != m_placementParameters.end())
            setParameter(list, "cs", compactJson(completed(own->second, m_customerParameters)));
        sessionStart = m_sessionStart;
        directAds = m_directAdCount;
    }
    if (lang::Ptr<InstallTracker> tracker = InstallTracker::shared())
        setParameter(list, "ia", tracker->getInstalledApps());
    // -1 means no session yet, which leaves 0 usable as a clock reading. The division drops the
    // fraction: a start at 5000 and a clock at 12900 give "7".
    if (sessionStart != -1) addParameter(list, "sd", std::to_string((m_clock() - sessionStart) / 1000));
    addParameter(list, "si", std::to_string(directAds));
    return list;
}

std::map<std::string, std::string> Config::getDefaultCustomerParameters() {
    std::lock_guard<std::mutex> lock(defaultsMutex);
    // The lock is held through the whole first read, so two threads cannot both fill the map.
    if (deviceDefaults.empty()) {
        const std::string advertisingId = getAdvertisingIdentifier();
        if (!advertisingId.empty()) {
            deviceDefaults["advertisingId"] = advertisingId;
            deviceDefaults["advertisingTracking"] = isAdvertisingTrackingEnabled() ? "true" : "false";
        }
        const std::string bundle = getBundleIdentifier();
        if (!bundle.empty()) deviceDefaults["bundleId"] = bundle;
        // Written whatever the other answers are, so the map is not empty after a read and the
        // next call skips the platform.
        deviceDefaults["ppi"] = std::to_string(getDPI());
    }
    return deviceDefaults;
}

void Config::forgetDefaultCustomerParameters() {
    std::lock_guard<std::mutex> lock(defaultsMutex);
    deviceDefaults.clear();
}

}  // namespace qcs::ads
