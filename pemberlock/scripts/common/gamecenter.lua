-- Game Center's achievements: earned in play, reported once while Game
-- Center is enabled, and the pop-up a report that went through shows. The
-- achievements themselves are defined in the game's scripts
-- (ipad-free/achievements.lua: "achievements" and "achievementOrder").
--
-- settings.achievements keeps each one's state across runs: "earned" (the
-- player did it; not yet confirmed by Game Center) or "unlocked" (Game
-- Center took the report, or had it already). The local Game Center
-- forgets reports when the game ends, so without this a replay would
-- report (and pop up) again.

-- A report not answered in this time is taken as failed and sent again.
ACHIEVEMENT_RETRY_SECONDS = 60
-- How long a pop-up stays, the slide in and out included.
ACHIEVEMENT_POPUP_SECONDS = 3.5
ACHIEVEMENT_POPUP_SLIDE = 0.25

local function log(text)
    printInfo("game: " .. text)
end

-- Seconds of frames, and id -> the clock when its report went out.
local clock = 0
local reported = {}
-- The pop-ups to show, oldest first: { id, title (text key), text (the
-- network's own title, for an achievement of no text key), icon, t }.
local popUps = {}

local function definitionOf(id)
    if type(achievements) ~= "table" then return nil end
    for _, key in ipairs(achievementOrder or {}) do
        local a = achievements[key]
        if type(a) == "table" and a.id == id then return a end
    end
    return nil
end

local function states()
    if type(settings.achievements) ~= "table" then settings.achievements = {} end
    return settings.achievements
end

-- What Game Center described (gameCenter.achievements), once loaded and
-- while it is enabled; else nil.
local function described()
    if not gameCenterEnabled or type(gameCenter) ~= "table" then return nil end
    local known = gameCenter.achievements
    if type(known) ~= "table" or known.loading then return nil end
    return known
end

-- The earned achievements Game Center has not confirmed go to it, each at
-- most once a ACHIEVEMENT_RETRY_SECONDS. One it already holds as completed
-- (reported from another device) is taken as unlocked, without a pop-up.
local function reportAchievements()
    local known = described()
    if not known or type(unlockAchievement) ~= "function" then return end
    local changed = false
    for _, key in ipairs(achievementOrder or {}) do
        local a = achievements[key]
        local entry = type(a) == "table" and known[a.id]
        local last = type(a) == "table" and reported[a.id]
        if type(entry) == "table" and states()[a.id] == "earned"
            and (not last or clock - last >= ACHIEVEMENT_RETRY_SECONDS) then
            if entry.completed then
                states()[a.id] = "unlocked"
                changed = true
                log("achievement " .. a.id .. " already unlocked")
            else
                reported[a.id] = clock
                log("achievement " .. a.id .. " reported")
                unlockAchievement(a.id, "")
            end
        end
    end
    if changed then saveTable("settings.lua", "settings") end
end

-- The player did what the achievement (a key of "achievements") asks.
function earnAchievement(key)
    local a = type(achievements) == "table" and achievements[key]
    if type(a) ~= "table" or type(a.id) ~= "string" then return end
    if states()[a.id] then return end
    states()[a.id] = "earned"
    log("achievement " .. a.id .. " earned")
    saveTable("settings.lua", "settings")
    reportAchievements()
end

-- What the saved high scores show was done, also before this version of
-- the game kept achievements, or on another device.
local function earnedByScores()
    local any, cleared, threeStars, all = false, false, false, true
    for _, name in ipairs(LEVELS) do
        local best = bestOf(name)
        if best then any = true end
        local stars = best and best.stars or 0
        if stars > 0 then cleared = true else all = false end
        if stars >= 3 then threeStars = true end
    end
    if any then earnAchievement("firstShot") end
    if cleared then earnAchievement("firstClear") end
    if threeStars then earnAchievement("threeStars") end
    if all then earnAchievement("allLevels") end
end

-- Scores restored from the cloud earn theirs as they arrive (online.lua).
earnScoreAchievements = earnedByScores

-- The end of a level: what this level and the high scores earned.
function earnLevelAchievements()
    if game and game.blocksLeft == 0 then earnAchievement("cleanSweep") end
    earnedByScores()
end

-- A report Game Center took (the native side stored its id as
-- gameCenter.achievements.showPopUpID): it is unlocked for good, and its
-- pop-up joins the queue.
function showAchievementPopUp()
    local known = type(gameCenter) == "table" and gameCenter.achievements
    local id = type(known) == "table" and known.showPopUpID
    if type(id) ~= "string" then return end
    local a = definitionOf(id)
    if a then
        states()[id] = "unlocked"
        reported[id] = nil
        saveTable("settings.lua", "settings")
    end
    -- One pop-up an achievement, however often its report is answered.
    for _, waiting in ipairs(popUps) do
        if waiting.id == id then return end
    end
    local entry = type(known[id]) == "table" and known[id] or {}
    popUps[#popUps + 1] = {
        id = id,
        title = a and a.title or nil,
        text = type(entry.title) == "string" and entry.title or id,
        icon = (a and a.icon) or (type(entry.icon) == "string" and entry.icon) or "star_full",
        t = 0,
    }
    log("achievement " .. id .. " unlocked")
end

-- The pop-up showing now, with how far it has slid in (0 to 1); nil when none.
function currentAchievementPopUp()
    local p = popUps[1]
    if not p then return nil end
    local slide = math.min(p.t, ACHIEVEMENT_POPUP_SECONDS - p.t) / ACHIEVEMENT_POPUP_SLIDE
    return p, math.max(0, math.min(1, slide))
end

-- Every frame: the pop-ups' time, and the reports waiting for Game Center.
function achievementsTick(dt)
    dt = type(dt) == "number" and dt > 0 and dt or 0
    clock = clock + dt
    local p = popUps[1]
    if p then
        p.t = p.t + dt
        if p.t >= ACHIEVEMENT_POPUP_SECONDS then table.remove(popUps, 1) end
    end
    if frames == 1 then earnedByScores() end
    reportAchievements()
end

-- Game Center's achievements screen (drawn over the game until its Done).
function openAchievements()
    if not gameCenterEnabled or type(showAchievements) ~= "function" then
        log("achievements not available")
        return
    end
    log("achievements opening")
    showAchievements()
end
