#pragma once

#include <cstdint>
#include <string>

#include "cloud/core/Identity.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

// Which of the games the ads service tracks are installed here: the list
// ("gameList") is kept in the settings registry ("ads"/"installTracker",
// the answer plus "ts", seconds since 1970) for the "ttl" hours the answer
// gives; a stale or missing list is fetched once, on a thread of its own, at
// construction. A game is installed when the launcher can open its scheme
// (only configured program schemes ever reach the system). One tracker per
// process, made by the first ads configuration.
class InstallTracker : public lang::Object {
public:
    // A fresh cache gives the text at once; otherwise the fetch starts.
    explicit InstallTracker(const lang::Ptr<Identity>& identity);
    // Joins a fetch still running. Main thread.
    ~InstallTracker() override;
    InstallTracker(const InstallTracker&) = delete;
    InstallTracker& operator=(const InstallTracker&) = delete;

    // The names of the installed tracked games, joined with "," in list order.
    std::string getInstalledApps() const;

    // Posted after every successful fetch, once the new text is in place.
    static const lang::event::Event<void()>& updated();

    // The process's tracker (null before the first ads configuration).
    static lang::Ptr<InstallTracker> shared();
    // The process's tracker, made with identity when there is none yet. Main thread.
    static lang::Ptr<InstallTracker> sharedFor(const lang::Ptr<Identity>& identity);
    // Drops the process's tracker, so that the next configuration makes a
    // new one (tests). Main thread.
    static void resetShared();

    // The installed names of a list: "gameCount" games "game_0", "game_1",
    // ..., each with "name" and "scheme". Throws util::JSON's errors for a
    // list of another shape.
    static std::string installedIn(const util::JSON& list);

    // How long a registry cache may be kept: seconds since 1970 at which it
    // goes stale ("ts" + "ttl" hours, saturated at the ends of 64 bits).
    static int64_t staleAt(int64_t ts, int32_t ttlHours);

private:
    // What the fetch thread shares with the tracker.
    struct Shared : lang::Object {
        mutable lang::Mutex mutex;
        std::string installedApps;
    };

    static void fetchTrackedApps(const lang::Ptr<Shared>& shared, const lang::Ptr<Identity>& identity);

    lang::Ptr<Shared> m_shared;
    lang::Ptr<lang::Thread> m_fetchThread;
    lang::Ptr<lang::event::Link> m_updateLink;
};

}  // namespace qcs::ads
