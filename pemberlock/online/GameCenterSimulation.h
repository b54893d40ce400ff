#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pemberlock/online/GameCenterBackend.h"

// The game network on Linux: a local simulation that answers as the file
// "GameCenter.json" of the app-data folder says. With no file (or one that is
// not a JSON object) the network is not available. The file:
//
//   {
//     "available": true,                 // false or absent: not available
//     "systemVersion": "6.0",            // the platform's; absent: the newest
//     "signedIn": true,                  // false: nobody is signed in
//     "player": {"id": "G:1", "alias": "Tess"},
//     "fail": ["authenticate", "leaderboards", "scores", "descriptions",
//              "achievements", "postScore", "unlockAchievement"],
//     "failCode": 16,                    // the network's code of those errors
//     "leaderboards": {"LB_TOTAL": {"title": "Total", "scores": [
//         {"playerID": "G:2", "alias": "Bo", "score": 900, "formattedValue": "900"}]}},
//     "achievements": {"ACH_1": {"title": "First", "achievedText": "Done",
//                                "hidden": false, "percentComplete": 0}}
//   }
//
// Each request named in "fail" answers with an error. Scores are ranked by
// value, highest first; a reported score becomes the player's entry when it
// is better, and reported progress only grows. What is reported lives as long
// as the simulation; the file is only read. A sign-in answers in the main
// loop's next turn: first its handler, then the observer.
class GameCenterSimulation : public GameCenterBackend {
public:
    // Reads the file under the current app-data root.
    GameCenterSimulation();

    bool isAvailable() override { return m_available; }
    std::string systemVersion() override { return m_systemVersion; }
    bool isAuthenticated() override { return m_authenticated; }
    Player localPlayer() override { return m_player; }
    void setAuthenticationObserver(std::function<void()> observer) override { m_observer = std::move(observer); }
    void setAuthenticateHandler(Done handler) override;
    void authenticateWithCompletion(Done done) override;
    void loadLeaderboards(TitlesDone done) override;
    void loadScores(const std::string& leaderboard, int first, int last, ScoresDone done) override;
    void loadAchievementDescriptions(AchievementsDone done) override;
    void loadAchievements(AchievementsDone done) override;
    void reportScore(const std::string& leaderboard, int64_t value, Done done) override;
    void reportAchievement(const std::string& id, float percent, Done done) override;

    static constexpr const char* FILE_NAME = "GameCenter.json";

private:
    struct Board {
        std::string title;
        std::vector<GameCenterScore> scores;  // highest first, ranks from 1
    };

    bool fails(const char* request) const { return m_fail.count(request) != 0; }
    // One sign-in; done (may be empty) hears its error before the observer.
    void authenticate(Done done);
    // The error text of a failed request, with the configured code.
    std::string failure(const char* text) const;
    void rank(Board& board) const;

    bool m_available = false;
    std::string m_systemVersion = NEWEST_SYSTEM_VERSION;
    bool m_signedIn = false;
    bool m_authenticated = false;
    Done m_handler;
    std::function<void()> m_observer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Player m_player;
    std::set<std::string> m_fail;
    int m_failCode = 0;
    std::map<std::string, Board> m_boards;
    std::map<std::string, GameCenterAchievement> m_achievements;
};
