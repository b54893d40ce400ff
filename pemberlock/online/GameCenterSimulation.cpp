/*
 * Plays the game network from a JSON file that is read once, when the object is made. Boards,
 * achievements and the player are kept in memory; reports change them there, and later loads read
 * the changed values. A request works out its result during the call and hands it to the
 * completion in a later main-thread turn, so an answer shows the state at the time of asking.
 * Sign-in differs in that its state changes only in that later turn, just before the handler and
 * then the observer are told.
 */
#include "pemberlock/online/GameCenterSimulation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "engine/lang/Log.h"
#include "engine/pf/MainThread.h"
#include "engine/pf/PrivateJSONFile.h"
#include "engine/util/JSON.h"

namespace {

const char* const TAG = "GameCenter";

// A missing key, or one with a value of another type, reads as empty instead of failing the whole
// load.
std::string text(const util::JSON& object, const char* key) {
    return object.hasString(key) ? object.getString(key) : std::string();
}

bool flag(const util::JSON& object, const char* key) {
    return object.hasBool(key) && object.getBool(key);
}

// Scores are 64-bit, as the game network keeps them; read as the number's
// integer form, so that they stay exact beyond 2^53 too.
int64_t scoreOf(const util::JSON& object, const char* key) {
    if (!object.hasNumber(key)) return 0;
    const double v = object.getDouble(key);
    // Infinity and NaN can't be turned into an integer, so they count as no score.
    if (!std::isfinite(v)) return 0;
    // The bound is 2^63, one above the largest 64-bit score. That largest score has no exact
    // double and rounds up to 2^63, hence the comparison includes equality.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return object.getInt64(key);
}

float percent(double v) {
    // Keeps percentages within 0 to 100: 130 becomes 100 and -5 becomes 0. NaN is caught first
    // because clamp would let it through; infinity also gives 0, not 100.
    return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 100.0)) : 0.0f;
}

}  // namespace

GameCenterSimulation::GameCenterSimulation() {
    util::JSON config;
    try {
        config = pf::PrivateJSONFile(FILE_NAME, TAG).load();
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The Game Center simulation could not be read: %s", e.what());
        // A file that can't be read is no error for the caller: the object stands with its default
        // members.
        return;
    }
    if (!config.isObject()) return;
    m_available = flag(config, "available");
    if (config.hasString("systemVersion") && !config.getString("systemVersion").empty())
        m_systemVersion = config.getString("systemVersion");
    m_signedIn = flag(config, "signedIn");
    if (config.hasObject("player")) {
        const util::JSON& player = config["player"];
        m_player.id = text(player, "id");
        m_player.alias = text(player, "alias");
    }
    if (config.hasArray("fail"))
        for (const util::JSON& name : config.getArray("fail"))
            if (name.isString()) m_fail.insert(name.getString());
    if (config.hasNumber("failCode")) {
        const double code = config.getDouble("failCode");
        // The range is checked before the cast, since casting a double too large for an int is
        // undefined. A fraction is cut, so 16.9 becomes 16, and a code out of range leaves the
        // default.
        if (std::isfinite(code) && code >= 1 && code <= 1000) m_failCode = static_cast<int>(code);
    }
    if (config.hasObject("leaderboards")) {
        for (const auto& [id, entry] : config.getObject("leaderboards")) {
            if (!entry.isObject()) continue;
            // The entry is made before its scores are looked at, so a board without a score list
            // still exists: it can be loaded as empty and can take a first score.
            Board& board = m_boards[id];
            board.title = text(entry, "title");
            if (!entry.hasArray("scores")) continue;
            for (const util::JSON& s : entry.getArray("scores")) {
                if (!s.isObject()) continue;
                GameCenterScore score;
                score.playerID = text(s, "playerID");
                score.alias = text(s, "alias");
                score.score = scoreOf(s, "score");
                score.formattedValue = s.hasString("formattedValue") ? s.getString("formattedValue")
                                                                     : std::to_string(score.score);
                score.category = id;
                board.scores.push_back(std::move(score));
            }
            // Ranks come from the scores alone; the order in the file matters only between equal
            // scores.
            rank(board);
        }
    }
    if (config.hasObject("achievements")) {
        for (const auto& [id, entry] : config.getObject("achievements")) {
            if (!entry.isObject()) continue;
            GameCenterAchievement& a = m_achievements[id];
            a.id = id;
            a.title = text(entry, "title");
            a.achievedText = text(entry, "achievedText");
            a.hidden = flag(entry, "hidden");
            a.percentComplete = entry.hasNumber("percentComplete") ? percent(entry.getDouble("percentComplete")) : 0;
            // Derived from the percentage, so the two can't disagree; reportAchievement keeps the
            // same rule.
            a.completed = a.percentComplete >= 100.0f;
        }
    }
}

void GameCenterSimulation::rank(Board& board) const {
    // Must run after each change to a board's scores, because loadScores selects by the stored
    // rank. Equal scores keep their order and still get ranks of their own: 50, 80, 80 becomes 80,
    // 80, 50 with ranks 1, 2, 3.
    std::stable_sort(board.scores.begin(), board.scores.end(),
                     [](const GameCenterScore& a, const GameCenterScore& b) { return a.score > b.score; });
    int32_t next = 1;
    for (GameCenterScore& s : board.scores) s.rank = next++;
}

std::string GameCenterSimulation::failure(const char* text) const {
    // The prefix is the form GameCenterBackend::errorCode reads: with code 16 the text becomes
    // "error 16: loading the scores failed" and the service sees 16. A code of 0 adds no prefix.
    return m_failCode ? "error " + std::to_string(m_failCode) + ": " + text : std::string(text);
}

void GameCenterSimulation::setAuthenticateHandler(Done handler) {
    // Stored before the sign-in starts, since authenticate is given no completion here and falls
    // back on the kept handler.
    m_handler = std::move(handler);
    authenticate(nullptr);
}

void GameCenterSimulation::authenticateWithCompletion(Done done) {
    authenticate(std::move(done));
}

void GameCenterSimulation::authenticate(Done done) {
    const bool failed = !m_available || fails("authenticate");
    // A player who is simply not signed in is no failure: the error stays empty and only the
    // sign-in state says so.
    const bool signedIn = !failed && m_signedIn;
    const std::string error = !m_available ? std::string("Game Center is not available")
                                          : failed ? failure("authentication failed") : std::string();
    pf::runLaterOnMainThread([this, alive = std::weak_ptr<int>(m_alive), done = std::move(done), signedIn, error] {
        if (alive.expired()) return;
        // Set before anyone is told, so the handler and the observer find the new state already in
        // place.
        m_authenticated = signedIn;
        // Copies: each may set a new one while it runs, or end the
        // simulation. The observer is looked at after the handler, which
        // may have stopped it.
        const Done handler = done ? done : m_handler;
        // A completion given to this sign-in takes the place of the kept handler, which then hears
        // nothing of it.
        if (handler) handler(error);
        if (alive.expired()) return;
        const std::function<void()> observer = m_observer;
        if (observer) observer();
    });
}

void GameCenterSimulation::loadLeaderboards(TitlesDone done) {
    Titles titles;
    const std::string error = fails("leaderboards") ? failure("loading the leaderboards failed") : std::string();
    if (error.empty())
        for (const auto& [id, board] : m_boards) titles.emplace_back(id, board.title);
    // Everything is captured by value and the object itself is not, so the answer still goes out
    // if the simulation is destroyed first. The completion is called without a test and must not
    // be empty; the other loads and reports work the same way.
    pf::runLaterOnMainThread([done = std::move(done), titles = std::move(titles), error] { done(titles, error); });
}

void GameCenterSimulation::loadScores(const std::string& leaderboard, int first, int last, ScoresDone done) {
    ScoreRange range;
    std::string error;
    auto board = m_boards.find(leaderboard);
    if (fails("scores"))
        error = failure("loading the scores failed");
    else if (board == m_boards.end())
        error = "no leaderboard " + leaderboard;
    else {
        // The size of the whole board, not of the part returned: ranks 1 to 25 of a board with 50
        // scores give 25 scores and a range of 50.
        range.range = static_cast<int>(board->second.scores.size());
        for (const GameCenterScore& s : board->second.scores) {
            if (s.rank >= first && s.rank <= last) range.scores.push_back(s);
            // The player's place is looked for on the whole board, so rank 40 is reported even
            // when only 1 to 25 were asked for. An empty player id is left out, as it would match
            // scores that carry no id.
            if (!m_player.id.empty() && s.playerID == m_player.id) {
                range.localRank = s.rank;
                range.localScore = s.score;
            }
        }
    }
    pf::runLaterOnMainThread([done = std::move(done), range = std::move(range), error] { done(range, error); });
}

void GameCenterSimulation::loadAchievementDescriptions(AchievementsDone done) {
    std::vector<GameCenterAchievement> list;
    const std::string error = fails("descriptions") ? failure("loading the achievement descriptions failed") : std::string();
    if (error.empty())
        for (const auto& [id, a] : m_achievements) {
            // Only the descriptive fields are copied; progress stays at its defaults, so a
            // description never looks completed.
            GameCenterAchievement d;
            d.id = a.id;
            d.title = a.title;
            d.achievedText = a.achievedText;
            d.hidden = a.hidden;
            list.push_back(std::move(d));
        }
    pf::runLaterOnMainThread([done = std::move(done), list = std::move(list), error] { done(list, error); });
}

void GameCenterSimulation::loadAchievements(AchievementsDone done) {
    std::vector<GameCenterAchievement> list;
    const std::string error = fails("achievements") ? failure("loading the achievements failed") : std::string();
    // Achievements still at 0 are left out, so an empty list without an error means that nothing
    // has been started.
    if (error.empty())
        for (const auto& [id, a] : m_achievements)
            if (a.percentComplete > 0) list.push_back(a);
    pf::runLaterOnMainThread([done = std::move(done), list = std::move(list), error] { done(list, error); });
}

void GameCenterSimulation::reportScore(const std::string& leaderboard, int64_t value, Done done) {
    std::string error;
    auto board = m_boards.find(leaderboard);
    if (fails("postScore"))
        error = failure("posting the score failed");
    else if (board == m_boards.end())
        error = "no leaderboard " + leaderboard;
    else {
        const int64_t v = value;
        auto& scores = board->second.scores;
        auto mine = std::find_if(scores.begin(), scores.end(),
                                 [this](const GameCenterScore& s) { return s.playerID == m_player.id; });
        // A player has one entry per board and it keeps the best score. With 100 stored, 120
        // replaces it and 90 changes nothing, yet both are answered as success.
        if (mine == scores.end()) {
            GameCenterScore s;
            s.playerID = m_player.id;
            s.alias = m_player.alias;
            s.category = leaderboard;
            s.score = v;
            s.formattedValue = std::to_string(v);
            scores.push_back(std::move(s));
        } else if (v > mine->score) {
            mine->score = v;
            mine->formattedValue = std::to_string(v);
        }
        // Sorting moves the entries, so the iterator to the player's own score must not be used
        // after this.
        rank(board->second);
    }
    pf::runLaterOnMainThread([done = std::move(done), error] { done(error); });
}

void GameCenterSimulation::reportAchievement(const std::string& id, float value, Done done) {
    std::string error;
    auto a = m_achievements.find(id);
    if (fails("unlockAchievement"))
        error = failure("reporting the achievement failed");
    else if (a == m_achievements.end())
        error = "no achievement " + id;
    else {
        // Progress never goes back: 40 reported after 60 leaves 60. The new value is clamped
        // first, so 130 is stored as 100 and completes the achievement.
        a->second.percentComplete = std::max(a->second.percentComplete, percent(value));
        a->second.completed = a->second.percentComplete >= 100.0f;
    }
    pf::runLaterOnMainThread([done = std::move(done), error] { done(error); });
}
