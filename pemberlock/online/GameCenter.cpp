#include "pemberlock/online/GameCenter.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/lang/Log.h"
#include "engine/pf/AlertBox.h"
#include "pemberlock/online/GameCenterSimulation.h"

namespace {

const char* const TAG = "GameCenter";

void warn(const char* what, const std::string& error) {
    lang::log::write(TAG, __FILE__, what, __LINE__, lang::log::LEVEL_WARNING, "%s: %s", what, error.c_str());
}

}  // namespace

GameCenter::GameCenter(framework::App*, GameCenterCallbacks* callbacks, gr::Context* context,
                       std::unique_ptr<GameCenterBackend> backend)
    : m_callbacks(callbacks),
      m_backend(backend ? std::move(backend) : std::make_unique<GameCenterSimulation>()),
      m_delegate(new pf::GameCenterDelegate(this)) {
    if (context) m_orientation = context->getOrientation();
}

GameCenter::~GameCenter() {
    m_alive.reset();
}

template <class F>
auto GameCenter::guarded(const char* what, F handle) {
    return [alive = std::weak_ptr<int>(m_alive), what, handle = std::move(handle)](const auto&... answer) {
        if (alive.expired()) return;
        try {
            handle(answer...);
        } catch (const std::exception& e) {
            lang::log::write(TAG, __FILE__, what, __LINE__, lang::log::LEVEL_ERROR, "%s: the game's callback failed: %s",
                             what, e.what());
        }
    };
}

bool GameCenter::isAvailable() const {
    return m_backend->isAvailable();
}

void GameCenter::init() {
    authenticateLocalPlayer();
}

void GameCenter::authenticateLocalPlayer() {
    if (!m_callbacks) return;
    // Linux's network answers as the newest version does: the sign-in goes
    // through the authentication handler, which shows its own screen.
    m_callbacks->setGameCenterPopupShown(false);
    m_backend->authenticate(guarded(
        "authenticate", [this](bool signedIn, const GameCenterBackend::Player& player, const std::string& error) {
            m_authenticated = signedIn;
            if (!isAvailable()) {
                m_callbacks->setGameCenterUnsupported();
            } else if (signedIn) {
                m_callbacks->setGameCenterPopupShown(true);
                m_callbacks->enableGameCenter(this, player.id, player.alias);
            } else {
                if (!error.empty()) warn("authenticate", error);
                if (GameCenterBackend::errorCode(error) == 16) m_callbacks->setGameCenterUnsupported();
                m_callbacks->disableGameCenter();
            }
            m_callbacks->hideLoadingInitGameCenter();
        }));
}

void GameCenter::showAlert(const std::string& error, bool allowed) {
    const int code = GameCenterBackend::errorCode(error);
    if (code == 16) {
        // Not supported: off until the game ends, and no alert.
        m_unsupported = true;
        m_authenticated = false;
        if (m_callbacks) m_callbacks->setGameCenterUnsupported();
        return;
    }
    if (code == 2 || code == 7 || !allowed || error.empty()) return;
    const size_t colon = code ? error.find(':') : std::string::npos;
    std::string title = colon == std::string::npos ? error : error.substr(colon + 1);
    while (!title.empty() && title.front() == ' ') title.erase(title.begin());
    if (title.empty()) title = "Error occured, when accessing Game Center.";
    if (!m_alert) m_alert = new pf::AlertBox();
    m_alert->setButtons({"OK"});
    m_alert->show(title, "", 5, nullptr);
}

void GameCenter::postHighscore(const std::string& category, double value) {
    if (!m_authenticated) return;
    // 2^63 is the first double past the range.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e18) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Score %f for %s is not a whole number that can be posted", value, category.c_str());
        return;
    }
    m_backend->reportScore(category, static_cast<int64_t>(value),
                           guarded("postHighscore", [this, category](const std::string& error) {
                               if (!error.empty()) return warn("postHighscore", error);
                               if (m_callbacks) m_callbacks->onScorePosted(category);
                           }));
}

void GameCenter::unlockAchievement(const std::string& id, float percent) {
    if (!m_authenticated) return;
    if (!std::isfinite(percent)) return warn("unlockAchievement", "the progress is not a number");
    m_backend->reportAchievement(id, percent,
                                 guarded("unlockAchievement", [this, id](const std::string& error) {
                                     if (!error.empty()) return warn("unlockAchievement", error);
                                     // Any report that went through, not only a completing one.
                                     if (m_callbacks) m_callbacks->showAchievementPopUp(id);
                                 }));
}

void GameCenter::loadLeaderboards() {
    if (!m_authenticated) return;
    m_backend->loadLeaderboards(guarded(
        "loadLeaderboards", [this](const std::map<std::string, std::string>& titles, const std::string& error) {
            if (!m_callbacks) return;
            if (!error.empty()) {
                warn("loadLeaderboards", error);
                return m_callbacks->hideGameCenterLoading("leaderboard");
            }
            m_callbacks->onLeaderboardsLoaded(titles);
        }));
}

void GameCenter::getLeaderboardScoresForRange(const std::string& category, int first, int last) {
    if (!m_authenticated) return;
    m_backend->loadScores(category, first, last,
                          guarded("getLeaderboardScoresForRange",
                                  [this, category](const GameCenterBackend::ScoreRange& r, const std::string& error) {
                                      if (!m_callbacks) return;
                                      if (!error.empty())
                                          warn("getLeaderboardScoresForRange", error);
                                      else
                                          m_callbacks->onLeaderboardScoresLoaded(r.scores, category, r.range,
                                                                                 r.localRank, r.localScore);
                                      m_callbacks->hideGameCenterLoading("leaderboard");
                                  }));
}

void GameCenter::loadAchievementDescriptions() {
    if (!m_authenticated) return;
    m_backend->loadAchievementDescriptions(guarded(
        "loadAchievementDescriptions", [this](const std::vector<GameCenterAchievement>& list, const std::string& error) {
            if (!m_callbacks) return;
            if (!error.empty()) {
                warn("loadAchievementDescriptions", error);
                m_callbacks->setAchievementsLoading(false);
                return m_callbacks->hideGameCenterLoading("achievement");
            }
            m_callbacks->onAchievementDescriptionsLoaded(list);
        }));
}

void GameCenter::loadAchievements() {
    if (!m_authenticated) return;
    m_backend->loadAchievements(
        guarded("loadAchievements", [this](const std::vector<GameCenterAchievement>& list, const std::string& error) {
            if (!m_callbacks) return;
            if (!error.empty()) {
                warn("loadAchievements", error);
                m_callbacks->setAchievementsLoading(false);
            } else {
                m_callbacks->onAchievementsLoaded(list);
            }
            m_callbacks->hideGameCenterLoading("achievement");
        }));
}

void GameCenter::showScreen(bool leaderboard) {
    if (!m_authenticated) return;
    // The categories are loaded first (their titles are not used); their
    // answer hides the scripts' loading indicator and opens the screen.
    m_backend->loadLeaderboards(guarded(
        leaderboard ? "showLeaderboards" : "showAchievements",
        [this, leaderboard](const std::map<std::string, std::string>& titles, const std::string& error) {
            if (error.empty()) m_titles = titles;
            if (m_callbacks) m_callbacks->hideGameCenterLoading(leaderboard ? "leaderboard" : "achievement");
            if (!m_popupAllowed) return;
            if (!error.empty()) return showAlert(error, true);
            if (!m_authenticated) return;
            if (leaderboard)
                m_delegate->showLeaderboard();
            else
                m_delegate->showAchievements();
        }));
}

void GameCenter::showLeaderboards() {
    showScreen(true);
}

void GameCenter::showAchievements() {
    showScreen(false);
}

void GameCenter::onGameCenterViewWillAppear() {
    if (m_callbacks) m_callbacks->setGameCenterPopupShown(true);
}

void GameCenter::onGameCenterViewDidDisappear() {
    if (m_callbacks) m_callbacks->setGameCenterPopupShown(false);
}

void GameCenter::screenContent(const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done) {
    if (!m_authenticated) return done({"Game Center", {"Not signed in"}});
    if (screen.kind == pf::GameCenterScreen::LEADERBOARD) {
        std::string board = screen.category;
        if (board.empty() && !m_titles.empty()) board = m_titles.begin()->first;
        const auto titled = m_titles.find(board);
        const std::string title = titled != m_titles.end() && !titled->second.empty() ? titled->second : board;
        m_backend->loadScores(board, 1, 8,
                              guarded("leaderboard screen",
                                      [done, title](const GameCenterBackend::ScoreRange& r, const std::string& error) {
                                          GameCenterScreens::Content content{title, {}};
                                          if (!error.empty()) content.rows.push_back("Not available now");
                                          for (const GameCenterScore& s : r.scores) {
                                              const std::string& who = s.alias.empty() ? s.playerID : s.alias;
                                              const std::string value = s.formattedValue.empty()
                                                                            ? std::to_string(s.score)
                                                                            : s.formattedValue;
                                              content.rows.push_back(std::to_string(s.rank) + ".  " + who + "   " +
                                                                     value);
                                          }
                                          if (error.empty() && r.scores.empty()) content.rows.push_back("No scores yet");
                                          done(content);
                                      }));
        return;
    }
    m_backend->loadAchievementDescriptions(guarded(
        "achievement screen",
        [this, done](const std::vector<GameCenterAchievement>& descriptions, const std::string& error) {
            if (!error.empty()) return done({"Achievements", {"Not available now"}});
            m_backend->loadAchievements(guarded(
                "achievement screen",
                [done, descriptions](const std::vector<GameCenterAchievement>& progress, const std::string&) {
                    GameCenterScreens::Content content{"Achievements", {}};
                    for (const GameCenterAchievement& d : descriptions) {
                        int percent = 0;
                        for (const GameCenterAchievement& p : progress)
                            if (p.id == d.id) percent = static_cast<int>(p.percentComplete);
                        if (d.hidden && percent < 100) continue;
                        content.rows.push_back((d.title.empty() ? d.id : d.title) + "   " + std::to_string(percent) +
                                               " %");
                    }
                    if (content.rows.empty()) content.rows.push_back("No achievements yet");
                    done(content);
                }));
        }));
}
