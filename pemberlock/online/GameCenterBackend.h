#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
    using PlayerDone = std::function<void(bool signedIn, const Player& player, const std::string& error)>;
    using TitlesDone = std::function<void(const std::map<std::string, std::string>& titles, const std::string& error)>;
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

    virtual ~GameCenterBackend() = default;

    // Whether the device has the game network at all.
    virtual bool isAvailable() = 0;
    // signedIn false with no error: nobody is signed in on the device.
    virtual void authenticate(PlayerDone done) = 0;
    // Leaderboard ids to titles.
    virtual void loadLeaderboards(TitlesDone done) = 0;
    // Ranks first to last (1-based, both included).
    virtual void loadScores(const std::string& leaderboard, int first, int last, ScoresDone done) = 0;
    virtual void loadAchievementDescriptions(AchievementsDone done) = 0;
    // The local player's progress.
    virtual void loadAchievements(AchievementsDone done) = 0;
    virtual void reportScore(const std::string& leaderboard, int64_t value, Done done) = 0;
    virtual void reportAchievement(const std::string& id, float percent, Done done) = 0;
};
