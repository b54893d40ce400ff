/*
 * Passes the game's score, achievement and leaderboard requests to a backend and hands the answers
 * to GameCenterCallbacks. Data requests do nothing unless isAuthenticated holds, and their answers
 * come back through guarded, which drops those that arrive after the object is gone. To open a
 * screen, showScreen loads the leaderboard titles and asks the delegate; the appear and disappear
 * handlers then count the open screens and track their rotation, while screenContent supplies the
 * rows. An unsupported-network error met by showAlert switches the requests off for the rest of
 * the object's life.
 */
#include "pemberlock/online/GameCenter.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/lang/Log.h"
#include "engine/pf/AlertBox.h"
#include "pemberlock/online/GameCenterSimulation.h"

namespace {

const char* const TAG = "GameCenter";
const float kGameCenterPi = 3.1415927f;

#define GAME_CENTER_ERROR(function, ...) \
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_ERROR, __VA_ARGS__)

// The leading number of a version ("5.1.1" is 5.1), as the platform reads
// a version's value; 0 when it starts with none. Independent of the locale.
float gameCenterVersionValue(const std::string& version) {
    float value = 0;
    // On failure from_chars leaves value at 0. Since "5.10" reads as 5.1, the result suits only
    // coarse tests such as the one against 5 in onGameCenterViewDidDisappear.
    std::from_chars(version.data(), version.data() + version.size(), value);
    return value;
}

}  // namespace

// Wraps a callback for the backend. The weak reference is tested before handle runs, because
// handle usually holds this, and a standard exception from the game's code is logged instead of
// reaching the backend. The pointer what is kept as it is, so it must outlive the answer; the
// callers pass string literals.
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

// Without a backend the simulation is used. The sign-in observer is installed only when the
// network is available, so on a system below 4.1 authenticationChanged is not called.
GameCenter::GameCenter(framework::App*, GameCenterCallbacks* callbacks, gr::Context*,
                       std::unique_ptr<GameCenterBackend> backend)
    : m_callbacks(callbacks),
      m_backend(backend ? std::move(backend) : std::make_unique<GameCenterSimulation>()),
      m_delegate(new pf::GameCenterDelegate(this)) {
    if (isAvailable())
        m_backend->setAuthenticationObserver(guarded("authenticationChanged", [this] { authenticationChanged(); }));
}

GameCenter::~GameCenter() {
    // Expired first, so that an answer arriving during the rest of the destruction is already
    // dropped.
    m_alive.reset();
    m_backend->setAuthenticationObserver(nullptr);
}

bool GameCenter::versionBelow(const char* version) const {
    return GameCenterBackend::compareVersions(m_backend->systemVersion(), version) < 0;
}

bool GameCenter::isAvailable() const {
    return m_backend->isAvailable() && !versionBelow("4.1");
}

// m_unsupported overrides the backend: after showAlert has met code 16, requests stay off even if
// the backend reports a signed-in player.
bool GameCenter::isAuthenticated() const {
    return !m_unsupported && m_backend->isAuthenticated();
}

// A lookup that gives nothing, or gives the key back, counts as untranslated: "GC_DONE" returned
// for "GC_DONE" becomes "Done".
std::string GameCenter::text(const char* key, const char* english) const {
    const std::string t = m_callbacks ? m_callbacks->gameCenterText(key) : std::string();
    return t.empty() || t == key ? english : t;
}

// Below 6.0 sign-in is one call with a completion; from 6.0 on it is a handler, installed only
// while no player is signed in.
void GameCenter::init() {
    if (versionBelow("6.0")) {
        // The result arrives through the sign-in change; only the error here.
        m_backend->authenticateWithCompletion(guarded("init", [this](const std::string& error) {
            if (error.empty()) return;
            showAlert(error, true);
            GAME_CENTER_ERROR("init", "authenticateWithCompletionHandler failed!");
        }));
        return;
    }
    if (!m_backend->isAuthenticated()) installAuthenticateHandler();
}

void GameCenter::installAuthenticateHandler() {
    // Cleared on installing, and set again only when the handler finds the player signed in.
    if (m_callbacks) m_callbacks->setGameCenterPopupShown(false);
    // The Linux network has no sign-in screen of its own to present.
    m_backend->setAuthenticateHandler(guarded("authenticateLocalPlayer", [this](const std::string& error) {
        if (m_backend->isAuthenticated() && m_callbacks) m_callbacks->setGameCenterPopupShown(true);
        if (!error.empty()) GAME_CENTER_ERROR("authenticateLocalPlayer", "authenticateLocalPlayer ERROR %s\n", error.c_str());
    }));
}

void GameCenter::authenticationChanged() {
    if (!m_callbacks) return;
    if (!m_backend->isAuthenticated()) {
        m_callbacks->disableGameCenter();
        m_callbacks->hideLoadingInitGameCenter();
        return;
    }
    const GameCenterBackend::Player player = m_backend->localPlayer();
    // A signed-in player is announced only once both id and alias are known; until then neither
    // callback below is made.
    if (player.id.empty() || player.alias.empty()) return;
    m_callbacks->enableGameCenter(this, player.id, player.alias);
    m_callbacks->hideLoadingInitGameCenter();
}

// Code 16 is handled before allowed is looked at, so it switches the network off even where alerts
// are not wanted. Codes 2 and 7 and an empty error end without an alert.
void GameCenter::showAlert(const std::string& error, bool allowed) {
    const int code = GameCenterBackend::errorCode(error);
    if (code == 16) {
        // Not supported: off until the game ends, and no alert.
        m_unsupported = true;
        // No later sign-in change may enable the network again in the game.
        m_backend->setAuthenticationObserver(nullptr);
        if (m_callbacks) m_callbacks->setGameCenterUnsupported();
        return;
    }
    if (code == 2 || code == 7 || !allowed || error.empty()) return;
    std::string title = error;
    if (code) {
        // The network's own error: its description, none without one.
        title = error.substr(error.find(':') + 1);
        while (!title.empty() && title.front() == ' ') title.erase(title.begin());
        if (title.empty()) return;
    } else if (GameCenterBackend::isUndescribedError(error)) {
        // Another domain's error without a description of its own.
        title = "Error occured, when accessing Game Center.";
    }
    // One box is created on first need and reused by later alerts.
    if (!m_alert) m_alert = new pf::AlertBox();
    m_alert->setButtons({"OK"});
    m_alert->show(title, "", 5, nullptr);
}

void GameCenter::postHighscore(const std::string& category, double value) {
    if (!isAuthenticated()) return;
    // 2^63 is the first double past the range.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e18) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Score %f for %s is not a whole number that can be posted", value, category.c_str());
        return;
    }
    // The cast cuts toward zero: 1234.9 is posted as 1234. The category is copied into the
    // callback, since the reference may be gone when the answer comes.
    m_backend->reportScore(category, static_cast<int64_t>(value),
                           guarded("postHighscore", [this, category](const std::string& error) {
                               if (!error.empty()) {
                                   GAME_CENTER_ERROR("postHighscore", "reportScoreWithCompletionHandler failed for %s!",
                                            category.c_str());
                                   return;
                               }
                               if (m_callbacks) m_callbacks->onScorePosted(category);
                           }));
}

void GameCenter::unlockAchievement(const std::string& id, float percent) {
    if (!isAuthenticated()) return;
    // Only infinities and NaN are stopped here; any finite value is passed on unchanged.
    if (!std::isfinite(percent)) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The progress of %s is not a number", id.c_str());
        return;
    }
    m_backend->reportAchievement(id, percent, guarded("unlockAchievement", [this, id](const std::string& error) {
                                     // Any report that went through, not only a completing one;
                                     // a failed one is dropped.
                                     if (error.empty() && m_callbacks) m_callbacks->showAchievementPopUp(id);
                                 }));
}

// A failure is only logged: the game gets no callback, so it can't wait for one.
void GameCenter::loadLeaderboards() {
    if (!isAuthenticated()) return;
    m_backend->loadLeaderboards(
        guarded("loadLeaderboards", [this](const GameCenterBackend::Titles& titles, const std::string& error) {
            if (!error.empty()) {
                GAME_CENTER_ERROR("loadLeaderboards", "Error in loading leaderboardCategories.");
                return;
            }
            std::map<std::string, std::string> map;
            for (const auto& [id, title] : titles) map.emplace(id, title);  // a repeated id keeps its first title
            if (m_callbacks) m_callbacks->onLeaderboardsLoaded(map);
        }));
}

void GameCenter::getLeaderboardScoresForRange(const std::string& category, int first, int last) {
    if (!isAuthenticated()) return;
    m_backend->loadScores(
        category, first, last,
        guarded("getLeaderboardScoresForRange",
                [this, category](const GameCenterBackend::ScoreRange& r, const std::string& error) {
                    // An empty range is treated like an error: in both cases the game hears
                    // nothing.
                    if (!error.empty() || r.scores.empty() || !m_callbacks) return;
                    // Who, where and how much; the rest is the screen's.
                    std::vector<GameCenterScore> scores;
                    for (const GameCenterScore& s : r.scores) {
                        GameCenterScore record;
                        record.playerID = s.playerID;
                        record.score = s.score;
                        record.rank = s.rank;
                        scores.push_back(std::move(record));
                    }
                    m_callbacks->onLeaderboardScoresLoaded(scores, category, r.range, r.localRank, r.localScore);
                }));
}

// Passes on only id, title and achieved text; the other fields keep their defaults. Progress and
// the hidden flag come from loadAchievements, so the game has to match the two lists by id. An
// empty list is still delivered, unlike an empty score range.
void GameCenter::loadAchievementDescriptions() {
    if (!isAuthenticated()) return;
    m_backend->loadAchievementDescriptions(guarded(
        "loadAchievementDescriptions", [this](const std::vector<GameCenterAchievement>& list, const std::string& error) {
            if (!error.empty() || !m_callbacks) return;
            std::vector<GameCenterAchievement> descriptions;
            for (const GameCenterAchievement& d : list) {
                GameCenterAchievement record;
                record.id = d.id;
                record.title = d.title;
                record.achievedText = d.achievedText;
                descriptions.push_back(std::move(record));
            }
            m_callbacks->onAchievementDescriptionsLoaded(descriptions);
        }));
}

// The counterpart of loadAchievementDescriptions: state without texts, so title and achievedText
// stay at their defaults in these records.
void GameCenter::loadAchievements() {
    if (!isAuthenticated()) return;
    m_backend->loadAchievements(
        guarded("loadAchievements", [this](const std::vector<GameCenterAchievement>& list, const std::string& error) {
            if (!error.empty() || !m_callbacks) return;
            std::vector<GameCenterAchievement> progress;
            for (const GameCenterAchievement& a : list) {
                GameCenterAchievement record;
                record.id = a.id;
                record.completed = a.completed;
                record.percentComplete = a.percentComplete;
                record.hidden = a.hidden;
                progress.push_back(std::move(record));
            }
            m_callbacks->onAchievementsLoaded(progress);
        }));
}

void GameCenter::showScreen(bool leaderboard) {
    if (!isAuthenticated()) return;
    // The categories are loaded first (for the screen's titles only); their
    // answer hides the scripts' loading indicator and opens the screen.
    m_backend->loadLeaderboards(
        guarded(leaderboard ? "showLeaderboards" : "showAchievements",
                [this, leaderboard](const GameCenterBackend::Titles& titles, const std::string& error) {
                    // After a failed load the titles of an earlier one stay, and screenContent
                    // goes on using them.
                    if (error.empty()) {
                        m_titles.clear();
                        for (const auto& [id, title] : titles) m_titles.emplace(id, title);
                    }
                    if (m_callbacks) m_callbacks->hideGameCenterLoading(leaderboard ? "leaderboard" : "achievement");
                    // Tested after the loading indicator is hidden, so that goes away even when
                    // nothing may be shown; an error then gives no alert either.
                    if (!m_popupAllowed) return;
                    if (!error.empty()) return showAlert(error, true);
                    // Tells onGameCenterViewWillAppear which kind of screen is coming. It is set
                    // only around the delegate's call, so that handler has to run within it; at
                    // other times it finds NONE and returns.
                    m_opening = leaderboard ? Shown::LEADERBOARD : Shown::ACHIEVEMENTS;
                    if (leaderboard)
                        m_delegate->showLeaderboard();
                    else
                        m_delegate->showAchievements();
                    m_opening = Shown::NONE;
                }));
}

void GameCenter::showLeaderboards() {
    showScreen(true);
}

void GameCenter::showAchievements() {
    showScreen(false);
}

void GameCenter::setOrientation(int orientation) {
    // Remembered even with no screen shown, because onGameCenterViewWillAppear reads it below 5.0.
    m_orientation = orientation;
    if (m_shown == Shown::NONE) return;
    // Orientation 1 gives about -4.712 and any other value 4.712. These are three-quarter turns,
    // which end where a quarter turn the other way would.
    m_screenRotation = orientation == 1 ? -1.5f * kGameCenterPi : 1.5f * kGameCenterPi;
    // Toggled, not set: it is true after an odd number of changes since the screen appeared, and
    // two changes cancel out.
    m_orientationChanged = !m_orientationChanged;
}

void GameCenter::onGameCenterViewWillAppear() {
    if (m_opening == Shown::NONE) return;
    ++m_openScreens;
    // With one screen opened over another, m_shown names the newer one.
    m_shown = m_opening;
    m_orientationChanged = false;
    m_screenRotation = 0;
    // Before 5.0 the platform showed the screens upright only.
    if (versionBelow("5.0")) m_screenRotation = m_orientation == 1 ? -1.5f * kGameCenterPi : 1.5f * kGameCenterPi;
}

void GameCenter::onGameCenterViewDidDisappear() {
    // From 5.0 the platform tells a screen already on its way out apart: a
    // second close of it does nothing.
    if (gameCenterVersionValue(m_backend->systemVersion()) >= 5 && m_openScreens == 0) return;
    // Only an odd number of orientation changes while the screen was up leaves this half turn
    // behind.
    if (m_orientationChanged) m_screenRotation = -kGameCenterPi;
    // A screen opened over another closes that one after it appeared.
    if (m_openScreens > 0) --m_openScreens;
    if (m_openScreens == 0) m_shown = Shown::NONE;
}

// Calls done at once, with a "Loading..." row, and again when the backend has answered, so done
// must accept repeated calls. Without a signed-in player it is called just once.
void GameCenter::screenContent(const pf::GameCenterScreen& screen, GameCenterScreens::ContentDone done) {
    using Row = GameCenterScreens::Row;
    const std::string doneTitle = text("GC_DONE", "Done");
    if (!isAuthenticated())
        return done({text("GC_TITLE", "Game Center"), {Row{text("GC_NOT_SIGNED_IN", "Not signed in")}}, doneTitle});
    const bool leaderboard = screen.kind == pf::GameCenterScreen::LEADERBOARD;
    done({leaderboard ? text("GC_LEADERBOARD", "Leaderboard") : text("GC_ACHIEVEMENTS", "Achievements"),
          {Row{text("GC_LOADING", "Loading...")}},
          doneTitle});
    const std::string notAvailable = text("GC_NOT_AVAILABLE", "Not available now");
    if (leaderboard) {
        std::string board = screen.category;
        // A screen opened without a category shows the first board in m_titles. If there are no
        // titles either, the empty name is passed on.
        if (board.empty() && !m_titles.empty()) board = m_titles.begin()->first;
        const auto titled = m_titles.find(board);
        // A board with no title, or an empty one, is headed by its id.
        const std::string title = titled != m_titles.end() && !titled->second.empty() ? titled->second : board;
        const std::string me = m_backend->localPlayer().id;
        // Asks for places 1 to 8. The callback holds copies of the texts and the player's id
        // instead of this, so they are looked up before the request.
        m_backend->loadScores(
            board, 1, 8,
            guarded("leaderboard screen", [done, title, me, doneTitle, notAvailable,
                                           noScores = text("GC_NO_SCORES", "No scores yet")](
                                              const GameCenterBackend::ScoreRange& r, const std::string& error) {
                GameCenterScreens::Content content{title, {}, doneTitle};
                // Scores that come along with an error are still listed, below this row.
                if (!error.empty()) content.rows.push_back({notAvailable});
                for (const GameCenterScore& s : r.scores) {
                    const std::string& who = s.alias.empty() ? s.playerID : s.alias;
                    const std::string value = s.formattedValue.empty() ? std::to_string(s.score) : s.formattedValue;
                    // Rank 3 and alias "Player" give "3.  Player". The third value is -1 here,
                    // where achievement rows carry their progress as a fraction; the last marks
                    // the player's own row.
                    content.rows.push_back({std::to_string(s.rank) + ".  " + who, value, -1, s.playerID == me});
                }
                if (error.empty() && r.scores.empty()) content.rows.push_back({noScores});
                done(content);
            }));
        return;
    }
    // The shared start of the content: each answer below copies it and adds its own rows.
    GameCenterScreens::Content base{text("GC_ACHIEVEMENTS", "Achievements"), {}, doneTitle};
    const std::string achieved = text("GC_ACHIEVED", "Achieved");
    const std::string none = text("GC_NO_ACHIEVEMENTS", "No achievements yet");
    // Descriptions are loaded first and progress only after they arrive, since the rows need both.
    // If either load fails, the screen gets the single "Not available now" row.
    m_backend->loadAchievementDescriptions(guarded(
        "achievement screen", [this, done, base, achieved, none, notAvailable](
                                  const std::vector<GameCenterAchievement>& descriptions, const std::string& error) {
            if (!error.empty()) {
                GameCenterScreens::Content content = base;
                content.rows.push_back({notAvailable});
                return done(content);
            }
            m_backend->loadAchievements(guarded(
                "achievement screen", [done, base, achieved, none, notAvailable, descriptions](
                                          const std::vector<GameCenterAchievement>& progress, const std::string& error) {
                    GameCenterScreens::Content content = base;
                    if (!error.empty()) {
                        content.rows.push_back({notAvailable});
                        return done(content);
                    }
                    for (const GameCenterAchievement& d : descriptions) {
                        float percent = 0;
                        // An achievement without a progress record stays at 0, a value that is not
                        // finite is ignored, and of several records for one id the last finite one
                        // counts.
                        for (const GameCenterAchievement& p : progress)
                            if (p.id == d.id && std::isfinite(p.percentComplete)) percent = p.percentComplete;
                        const bool complete = percent >= 100;
                        // Hidden until achieved, as the network shows them.
                        if (d.hidden && !complete) continue;
                        const std::string value =
                            complete ? achieved : std::to_string(static_cast<int>(percent)) + " %";
                        content.rows.push_back({d.title.empty() ? d.id : d.title, value, percent / 100, complete});
                    }
                    // Reached with no descriptions at all, and also when every achievement is
                    // hidden and not yet achieved.
                    if (content.rows.empty()) content.rows.push_back({none});
                    done(content);
                }));
        }));
}

#undef GAME_CENTER_ERROR
