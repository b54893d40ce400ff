/*
 * Mirrors what the Game Center service reports into Lua tables and tells the scripts about it
 * through hook calls. enableGameCenter has to come first, because it builds the gameCenter table
 * whose parts the later callbacks fetch and change in place. Loading then runs as a chain: the
 * board titles lead to a score request for each board, and the achievement descriptions lead to a
 * request for the player's progress. Titles and descriptions create the entries; the scores,
 * progress and posting callbacks only update entries that are already there.
 */
#include "pemberlock/core/GameCenterBridge.h"

#include <exception>

#include "engine/game/Resources.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/physics/LuaFields.h"

namespace {

// The result is a handle to the table the scripts see, not a copy, so a set on it shows up in
// gameCenter[part].
lua::LuaTable gameCenterTable(GameLua& gameLua, const char* part) {
    return gameLua.get<lua::LuaTable>("gameCenter").get<lua::LuaTable>(part);
}

// table[key] when it holds a table.
bool findTable(const lua::LuaTable& table, const std::string& key, lua::LuaTable& out) {
    // Tested first because get raises on a value that is no table, while an id without an entry is
    // an ordinary case here. out is then left as it was.
    if (!LuaFields::isTable(table, key.c_str())) return false;
    out = table.get<lua::LuaTable>(key);
    return true;
}

// Calls visit(key, value) for every entry of the table whose key is a
// string, with the value on top of the stack.
template <class F>
void forEachNamed(const lua::LuaTable& table, F visit) {
    lua_State* L = table.getState()->getInterpreter();
    // Puts the stack back to its old height on every way out, also when visit throws in the middle
    // of the walk.
    lua::LuaStackGuard guard(L);
    table.push();
    // An absolute index, since keys and values pushed above the table would shift a relative one.
    const int t = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
        // lua_tolstring on a number key would change it under lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t n = 0;
            const char* k = lua_tolstring(L, -2, &n);
            // visit has to leave the stack as it found it: the pop below takes one value and
            // expects the key right under it.
            visit(std::string(k, n), L);
        }
        // Removes the value but keeps the key, from which lua_next finds the following entry.
        lua_pop(L, 1);
    }
}

}  // namespace

void GameCenterBridge::requestScores(GameLua& gameLua, GameCenter* service, const std::string& id, int first,
                                     int last) {
    lua::LuaTable entry;
    if (!findTable(gameCenterTable(gameLua, "leaderboards"), id, entry)) return;
    // Raised before the service is asked, so an answer that comes within the call can still lower
    // it.
    entry.set("loading", true);
    if (service) service->getLeaderboardScoresForRange(id, first, last);
}

void GameCenterBridge::enableGameCenter(GameCenter* service, const std::string& playerID, const std::string& alias) {
    m_service = service;
    lua::LuaState* state = m_gameLua.getState();
    m_gameLua.set("gameCenterEnabled", true);
    // New tables at each sign-in drop the entries of an earlier player.
    lua::LuaTable gameCenter(state);
    lua::LuaTable achievements(state);
    lua::LuaTable leaderboards(state);
    gameCenter.set("achievements", achievements);
    gameCenter.set("leaderboards", leaderboards);
    gameCenter.set("localPlayerID", playerID);
    gameCenter.set("localPlayerAlias", alias);
    // The global is in place before the service is asked for anything, as the callbacks look their
    // tables up through it.
    m_gameLua.set("gameCenter", gameCenter);
    // These are handles to the tables stored above, so flags set from here on still reach the
    // scripts.
    leaderboards.set("loading", true);
    if (service) service->loadLeaderboards();
    achievements.set("loading", true);
    if (service) service->loadAchievementDescriptions();
    m_gameLua.call("enableGameCenter");
}

// The flag falls before the hook runs, so the scripts already see the signed-out state in it. The
// gameCenter table stays, and late replies still find their entries.
void GameCenterBridge::disableGameCenter() {
    m_gameLua.set("gameCenterEnabled", false);
    m_gameLua.set("localPlayerID", 0.0f);
    m_gameLua.call("disableGameCenter");
}

// Uses the same hook as a sign-out; gameCenterSupported being false is what tells the two apart.
void GameCenterBridge::setGameCenterUnsupported() {
    m_gameLua.set("gameCenterEnabled", false);
    m_gameLua.set("gameCenterSupported", false);
    m_gameLua.set("localPlayerID", 0.0f);
    m_gameLua.call("disableGameCenter");
}

void GameCenterBridge::setGameCenterPopupShown(bool shown) {
    m_gameLua.set("g_gameCenterPopupShown", shown);
}

void GameCenterBridge::onLeaderboardsLoaded(const std::map<std::string, std::string>& titles) {
    lua::LuaTable leaderboards = gameCenterTable(m_gameLua, "leaderboards");
    // This flag belongs to the list of boards; requestScores gives each entry a "loading" of its
    // own.
    leaderboards.set("loading", false);
    for (const auto& [id, title] : titles) {
        lua::LuaTable entry(m_gameLua.getState());
        entry.set("title", title);
        entry.set("posted", false);
        // Stored before the request, because requestScores looks the entry up by id and does
        // nothing without it.
        leaderboards.set(id, entry);
        requestScores(m_gameLua, m_service, id, 1, 1);
    }
    if (LuaFields::isTable(m_gameLua, "levelOrder_allLevels")) m_gameLua.call("postTotalHighScores");
}

void GameCenterBridge::onLeaderboardScoresLoaded(const std::vector<GameCenterScore>& scores, const std::string& id,
                                                 int range, int localRank, int64_t localScore) {
    lua::LuaTable leaderboards = gameCenterTable(m_gameLua, "leaderboards");
    lua::LuaTable entry;
    if (!findTable(leaderboards, id, entry)) return;
    entry.set("range", static_cast<float>(range));
    entry.set("localRank", static_cast<float>(localRank));
    // A double, since a float would already turn a score of 16,777,217 into 16,777,216.
    entry.set("localScore", static_cast<double>(localScore));
    entry.set("loading", false);
    lua_State* L = m_gameLua.getState()->getInterpreter();
    for (const GameCenterScore& s : scores) {
        lua::LuaTable row(m_gameLua.getState());
        row.set("playerID", s.playerID);
        row.set("alias", s.alias);
        row.set("rank", static_cast<float>(s.rank));
        row.set("score", static_cast<double>(s.score));
        row.set("formattedValue", s.formattedValue);
        row.set("category", s.category);
        lua::LuaStackGuard guard(L);
        entry.push();
        row.push();
        // The index is the rank, not the place in the list: ranks 11 and 12 fill entry[11] and
        // entry[12]. The call pops the row, and the guard removes the entry.
        lua_rawseti(L, -2, s.rank);
    }
    leaderboards.set(id, entry);
    lua::LuaTable gameCenter = m_gameLua.get<lua::LuaTable>("gameCenter");
    // A missing flag counts as false, so the hook waits until safeToRefresh has been set.
    if (LuaFields::boolean(gameCenter, "safeToRefresh").value_or(false)) m_gameLua.call("setIndicatorPositions");
}

void GameCenterBridge::onAchievementDescriptionsLoaded(const std::vector<GameCenterAchievement>& descriptions) {
    lua::LuaTable achievements = gameCenterTable(m_gameLua, "achievements");
    for (const GameCenterAchievement& d : descriptions) {
        lua::LuaTable entry(m_gameLua.getState());
        entry.set("title", d.title);
        entry.set("achievedText", d.achievedText);
        entry.set("completed", false);
        achievements.set(d.id, entry);
        // Icons come from the scripts' own global "achievements", not from
        // gameCenter.achievements. Every definition is visited for each description, and if
        // several share the id, the last one visited gives the icon.
        forEachNamed(m_gameLua.get<lua::LuaTable>("achievements"), [&](const std::string&, lua_State* L) {
            if (lua_type(L, -1) != LUA_TTABLE) return;
            lua::LuaTable definition(m_gameLua.getState(), -1);
            const std::optional<std::string> id = LuaFields::string(definition, "id");
            const std::optional<std::string> icon = LuaFields::string(definition, "icon");
            if (id && *id == d.id && icon) entry.set("icon", *icon);
        });
    }
    // Asked for after the entries exist, since onAchievementsLoaded skips an id that has none.
    if (m_service) m_service->loadAchievements();
}

void GameCenterBridge::onAchievementsLoaded(const std::vector<GameCenterAchievement>& progress) {
    lua::LuaTable achievements = gameCenterTable(m_gameLua, "achievements");
    for (const GameCenterAchievement& p : progress) {
        lua::LuaTable entry;
        if (!findTable(achievements, p.id, entry)) continue;
        entry.set("completed", p.completed);
        entry.set("hidden", p.hidden);
        entry.set("percentComplete", p.percentComplete);
    }
    achievements.set("loading", false);
}

void GameCenterBridge::showAchievementPopUp(const std::string& id) {
    lua::LuaTable achievements = gameCenterTable(m_gameLua, "achievements");
    // The hook takes no argument; it finds the id here.
    achievements.set("showPopUpID", id);
    lua::LuaTable entry;
    if (findTable(achievements, id, entry)) entry.set("completed", true);
    m_gameLua.call("showAchievementPopUp");
}

void GameCenterBridge::onScorePosted(const std::string& id) {
    lua::LuaTable entry;
    if (!findTable(gameCenterTable(m_gameLua, "leaderboards"), id, entry)) return;
    entry.set("posted", true);
    if (!LuaFields::isTable(m_gameLua, "leaderboards")) return;
    int again = 0;
    // The values of the scripts' global "leaderboards" are board ids. An id listed under two names
    // makes again 2 and leads to two requests.
    forEachNamed(m_gameLua.get<lua::LuaTable>("leaderboards"), [&](const std::string&, lua_State* L) {
        if (lua_type(L, -1) != LUA_TSTRING) return;
        size_t n = 0;
        const char* v = lua_tolstring(L, -1, &n);
        if (std::string(v, n) == id) ++again;
    });
    // Asked for after the walk: the request writes into the tables.
    for (int i = 0; i < again; ++i) requestScores(m_gameLua, m_service, id, 1, 1);
}

void GameCenterBridge::hideGameCenterLoading(const std::string& kind) {
    if (kind == "leaderboard")
        m_gameLua.call("hideLoadingLeaderboards");
    else if (kind == "achievement")
        m_gameLua.call("hideLoadingAchievements");
}

void GameCenterBridge::hideLoadingInitGameCenter() {
    m_gameLua.call("hideLoadingInitGameCenter");
}

void GameCenterBridge::setAchievementsLoading(bool loading) {
    gameCenterTable(m_gameLua, "achievements").set("loading", loading);
}

std::string GameCenterBridge::gameCenterText(const std::string& key) {
    game::Resources* resources = m_gameLua.getResources();
    if (!resources) return {};
    try {
        return resources->getString("texts", key);
    } catch (const std::exception&) {
        // The game's language is not loaded: the service's own text stands in.
        return {};
    }
}
