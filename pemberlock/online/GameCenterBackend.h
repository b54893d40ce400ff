#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/pf/VersionCompare.h"
#include "pemberlock/online/GameCenterCallbacks.h"

// Where the Game Center service sends its requests: the platform's game
// network or, on Linux, a local simulation. Every answer arrives on the main
// thread through the completion given, as a platform callback would (in the
// main loop's next turn; at once when there is no loop); an empty error text
// is success.
class GameCenterBackend {
public:
    struct Player {
        std::string id;
        std::string alias;
    };
    // One range of a leaderboard: the scores of the ranks asked for, the
    // number of scores the board holds and the local player's place on it
    // (rank 0 when the player has none).
    struct ScoreRange {
        std::vector<GameCenterScore> scores;
        int range = 0;
        int localRank = 0;
        int64_t localScore = 0;
    };

    using Done = std::function<void(const std::string& error)>;
    // Leaderboard ids and titles in the network's order; an id may repeat.
    using Titles = std::vector<std::pair<std::string, std::string>>;
    using TitlesDone = std::function<void(const Titles& titles, const std::string& error)>;
    using ScoresDone = std::function<void(const ScoreRange& range, const std::string& error)>;
    using AchievementsDone =
        std::function<void(const std::vector<GameCenterAchievement>& achievements, const std::string& error)>;

    // The network's error code of an error text ("error 16: ..."), 0 when it
    // gives none. 16: the network is not supported here; 2: the player
    // cancelled; 7: an authentication is under way.
    static int errorCode(const std::string& error) {
        int code = 0;
        size_t at = 6;
        if (error.rfind("error ", 0) != 0) return 0;
        while (at < error.size() && error[at] >= '0' && error[at] <= '9' && code < 100000)
            code = code * 10 + (error[at++] - '0');
        return at < error.size() && error[at] == ':' ? code : 0;
    }

    // An error of another domain is its description, or, when it has none,
    // its domain's name and a colon alone ("NSURLErrorDomain:").
    static bool isUndescribedError(const std::string& error) {
        const size_t colon = error.find(':');
        if (colon == 0 || colon == std::string::npos || errorCode(error) != 0) return false;
        return error.find_first_not_of(' ', colon + 1) == std::string::npos;
    }

    // Compares two system versions as the platform compares them, numbers
    // by their value ("10.0" is above "4.1", "6.0.1" above "6.0"): below zero
    // when a is lower, zero when equal, above zero when higher.
    static int compareVersions(const std::string& a, const std::string& b) { return pf::compareVersions(a, b); }

    // The newest platform version whose behaviour the service tells apart;
    // the Linux network answers as it.
    static constexpr const char* NEWEST_SYSTEM_VERSION = "6.0";

    virtual ~GameCenterBackend() = default;

    // Whether the device has the game network at all.
    virtual bool isAvailable() = 0;
    // The platform's version, which decides how the player signs in and how
    // the screens are turned.
    virtual std::string systemVersion() { return NEWEST_SYSTEM_VERSION; }

    // The local player now: signed in or not, and who.
    virtual bool isAuthenticated() = 0;
    virtual Player localPlayer() = 0;
    // Told after each sign-in the network completes, signed in or not (the
    // platform's authentication-change notification); null stops it.
    virtual void setAuthenticationObserver(std::function<void()> observer) = 0;
    // The newer platforms' sign-in: the handler is kept and told each
    // sign-in's error (empty when it went through or nobody is signed in).
    virtual void setAuthenticateHandler(Done handler) = 0;
    // The older platforms' sign-in: done hears only its error; whether the
    // player is signed in arrives through the observer.
    virtual void authenticateWithCompletion(Done done) = 0;

    virtual void loadLeaderboards(TitlesDone done) = 0;
    // Ranks first to last (1-based, both included).
    virtual void loadScores(const std::string& leaderboard, int first, int last, ScoresDone done) = 0;
    virtual void loadAchievementDescriptions(AchievementsDone done) = 0;
    // The local player's progress.
    virtual void loadAchievements(AchievementsDone done) = 0;
    virtual void reportScore(const std::string& leaderboard, int64_t value, Done done) = 0;
    virtual void reportAchievement(const std::string& id, float percent, Done done) = 0;
};
