#include "pemberlock/online/GameCenter.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/lang/Log.h"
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
    m_backend->authenticate(guarded(
        "authenticate", [this](bool signedIn, const GameCenterBackend::Player& player, const std::string& error) {
            m_authenticated = signedIn;
            if (!isAvailable()) {
                m_callbacks->setGameCenterUnsupported();
            } else if (signedIn) {
                m_callbacks->enableGameCenter(this, player.id, player.alias);
            } else {
                if (!error.empty()) warn("authenticate", error);
                m_callbacks->disableGameCenter();
            }
            m_callbacks->hideLoadingInitGameCenter();
        }));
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
                                 guarded("unlockAchievement", [this, id, percent](const std::string& error) {
                                     if (!error.empty()) return warn("unlockAchievement", error);
                                     if (m_callbacks && percent >= 100.0f && m_popupAllowed)
                                         m_callbacks->showAchievementPopUp(id);
                                 }));
}

void GameCenter::loadLeaderboards() {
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

void GameCenter::showLeaderboards() {
    if (m_authenticated) m_delegate->showLeaderboard();
}

void GameCenter::showAchievements() {
    if (m_authenticated) m_delegate->showAchievements();
}

void GameCenter::onGameCenterViewWillAppear() {
    if (m_callbacks) m_callbacks->setGameCenterPopupShown(true);
}

void GameCenter::onGameCenterViewDidDisappear() {
    if (m_callbacks) m_callbacks->setGameCenterPopupShown(false);
}
