/*
 * Keeps the text of installed tracked games behind a mutex and refreshes it at most once per
 * tracker. The constructor serves the registry's cached list first and starts fetchTrackedApps()
 * on a thread only when that list is missing, unreadable or stale. The fetch stores the new list
 * in the registry, then the text in Shared, then posts updated(), in that order, so a listener
 * finds the new text. The thread works on Shared rather than on the tracker, and the destructor
 * joins it. One tracker for the process sits in a mutex-guarded holder.
 */
#include "cloud/ads/InstallTracker.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "cloud/ads/AdsRequest.h"
#include "cloud/ads/WorkerExitOrder.h"
#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "cloud/core/FormDataBody.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/WallClock.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/InstallTracker";

// The process's tracker. Made after what its fetch touches, so that at exit
// it goes first and its destructor joins a fetch while those still exist.
struct Holder {
    std::mutex mutex;
    lang::Ptr<InstallTracker> tracker;
};
Holder& holder() {
    // The comma expression runs prepareWorkerExitOrder() once and before made is constructed.
    // Function statics are destroyed in reverse order, so statics which that call completes
    // outlive made.
    static const bool prepared = (prepareWorkerExitOrder(), true);
    (void)prepared;
    static Holder made;
    return made;
}

// Whole seconds of the wall clock. The negated range test also catches NaN, and its bounds lie
// just inside int64_t, beyond which the cast would be undefined; such readings give 0.
int64_t nowSeconds() {
    const double now = std::floor(pf::WallClock::now());
    if (!(now > -9.2e18 && now < 9.2e18)) return 0;
    return static_cast<int64_t>(now);
}

void warn(const char* function, int line, const char* format, const char* what) {
    lang::log::write(TAG, __FILE__, function, line, lang::log::LEVEL_WARNING, format, what);
}

}  // namespace

const lang::event::Event<void()>& InstallTracker::updated() {
    static const lang::event::Event<void()> event;
    return event;
}

int64_t InstallTracker::staleAt(int64_t ts, int32_t ttlHours) {
    // Widened before multiplying, so only the sum below can overflow, and then the sign of
    // lifetime tells which end was passed. A ts of 1000 with a ttl of 2 gives 1000 + 7200 = 8200.
    const int64_t lifetime = int64_t(ttlHours) * 3600;
    int64_t sum = 0;
    if (__builtin_add_overflow(ts, lifetime, &sum))
        return lifetime > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

std::string InstallTracker::installedIn(const util::JSON& list) {
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
    // A count of zero or less gives an empty text. If the first and third of games A, B and C can
    // be opened, the result is "A,C".
    const int32_t count = list.getInt("gameCount");
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const util::JSON& game = list.get(lang::Format("game_{0}", i).format());
        const std::string& name = game.getString("name");
        if (launcher->canOpenProgram(game.getString("scheme"), "")) {
            if (!text.empty()) text += ",";
            text += name;
        }
    }
    return text;
}

InstallTracker::InstallTracker(const lang::Ptr<Identity>& identity) : m_shared(new Shared()) {
    try {
        util::JSON cache;
        {
            util::RegistryAccessor registry;
            const util::JSON& root = registry.getRoot();
            if (root.hasObject("ads") && root.get("ads").hasObject("installTracker"))
                cache = root.get("ads").get("installTracker");
        }
        if (cache.hasKey("ts")) {
            // Published before the age is checked, so a stale cache still answers
            // getInstalledApps() until a fetch replaces it.
            std::string text = installedIn(cache);
            {
                lang::MutexLock lock(m_shared->mutex);
                m_shared->installedApps = text;
            }
            if (nowSeconds() < staleAt(cache.getInt64("ts"), cache.getInt("ttl"))) return;
        }
    } catch (const std::exception& e) {
        warn("InstallTracker", __LINE__, "Failed to read tracked apps: %s", e.what());
    }
    // Runs on the main thread once the fetch has posted its update; the
    // thread's body has ended by then.
    m_updateLink = lang::event::listen(updated(), [this] { m_fetchThread = nullptr; });
    try {
        lang::Ptr<Shared> shared = m_shared;
        lang::Ptr<Identity> who = identity;
        m_fetchThread = new lang::Thread(lang::Functor([shared, who] { fetchTrackedApps(shared, who); }), true);
    } catch (const std::exception& e) {
        warn("InstallTracker", __LINE__, "Failed to spawn a thread: %s", e.what());
    }
}

InstallTracker::~InstallTracker() {
    // The link goes first because its listener captures this.
    m_updateLink = nullptr;
    // Joins a fetch that still runs: it holds only what it shares with us.
    m_fetchThread = nullptr;
}

std::string InstallTracker::getInstalledApps() const {
    lang::MutexLock lock(m_shared->mutex);
    return m_shared->installedApps;
}

void InstallTracker::fetchTrackedApps(const lang::Ptr<Shared>& shared, const lang::Ptr<Identity>& identity) {
    try {
        if (!identity) throw CloudServiceException("No identity for the game list");
        AdsRequest request("gameList");
        ParameterList form;
        addParameter(form, "did", getDeviceId());
        request.setBody(FormDataBody(form));
        const net::HttpResponse response = AuthenticatedHttpClient().post(identity.get(), request, 1, 0);
        util::JSON list;
        list.parse(response.body);
        if (!list.isObject()) throw CloudServiceException("The game list is no JSON object", -4);
        // The local time of arrival goes into the list itself, where a later tracker's constructor
        // reads it to work out the age.
        list["ts"] = nowSeconds();
        // Read before it is kept: a list of another shape never becomes the cache.
        const std::string text = installedIn(list);
        {
            util::RegistryAccessor registry;
            registry.getRoot()["ads"]["installTracker"] = list;
        }
        {
            lang::MutexLock lock(shared->mutex);
            shared->installedApps = text;
        }
        lang::event::post(updated());
    } catch (const std::exception& e) {
        warn("fetchTrackedApps", __LINE__, "Failed to fetch tracked apps: %s", e.what());
    }
}

lang::Ptr<InstallTracker> InstallTracker::shared() {
    Holder& h = holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.tracker;
}

lang::Ptr<InstallTracker> InstallTracker::sharedFor(const lang::Ptr<Identity>& identity) {
    Holder& h = holder();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.tracker) return h.tracker;
    }
    // Made outside the lock: the constructor reads the registry.
    lang::Ptr<InstallTracker> made(new InstallTracker(identity));
    // made is declared before this lock, so a tracker that lost the race is released after
    // unlocking, and joining its fetch does not hold up shared().
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.tracker) h.tracker = made;
    return h.tracker;
}

void InstallTracker::resetShared() {
    Holder& h = holder();
    lang::Ptr<InstallTracker> old;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        old = std::move(h.tracker);
        h.tracker = nullptr;
    }
    // Released here, outside the lock: it joins a running fetch.
}

}  // namespace qcs::ads
