-- The game's online side: the player's guest account, the cloud copy of the
-- high scores and settings, the rewarded video for a hint, the Game Center
-- leaderboard, the server's clock, the remote configuration and the
-- analytics of play. Every service may be missing (no cloud, offline): the
-- game then plays as before, and the menu says what is not available.

online = {
    services = {},   -- service name -> available
    loggedIn = false,
    guest = false,
    profileId = "",
    cloudLoaded = false,
    savePending = false,
    conflictRetried = false,
    hintReady = false,
    hintWanted = false,
    hintsLeft = 0,
    serverTime = nil,
}

-- The rewarded video's placement, and the leaderboard of the total score.
HINT_PLACEMENT = "hint_video"
TOTAL_LEADERBOARD = "LB_TOTAL"
-- Hints a level gives unless the remote configuration says otherwise.
HINTS_PER_LEVEL = 1
-- The table the cloud keeps ("highscores" and the settings a second device takes over).
CLOUD_SETTINGS = { "language", "audioEnabled", "volume" }

local function log(text)
    printWarning("game: " .. text)
end

local function analytics(name, values)
    if type(QuilmAnalytics) == "table" and type(QuilmAnalytics.logEvent) == "function" then
        local ok, err = pcall(QuilmAnalytics.logEvent, name, values or {})
        if not ok then log("analytics event " .. name .. " not logged: " .. tostring(err)) end
    end
end
online.logEvent = analytics

local function account()
    if type(QuilmAccount) == "table" and g_quilm_account_available then return QuilmAccount end
    return nil
end

-- --- start --------------------------------------------------------------------

function online.start()
    if settings.remoteNotificationsEnabled == nil then settings.remoteNotificationsEnabled = true end
    -- The ads' session starts with their manager.
    if type(QuilmAds) == "table" then QuilmAds.startSession() end
    if type(native_initializeCloudServices) == "function" then
        native_initializeCloudServices()
    end
    local a = account()
    if a and online.services.identityLevel2 then
        log("logging in")
        a.native_login(false, false)
    else
        log("playing offline")
    end
    analytics("GAME_STARTED", { launches = tostring(settings.launches or 0) })
end

-- --- the cloud copy of the scores -------------------------------------------------

-- What goes to the cloud: the high scores and a few settings.
local function cloudTable()
    local copy = { highscores = {}, settings = {} }
    for name, record in pairs(highscores) do
        if type(name) == "string" and isScoreRecord(record) then
            copy.highscores[name] = { score = record.score, stars = record.stars }
        end
    end
    for _, key in ipairs(CLOUD_SETTINGS) do copy.settings[key] = settings[key] end
    return copy
end

function online.saveToCloud()
    local a = account()
    if not a or not online.loggedIn or not online.cloudLoaded then return false end
    if a.native_isCloudSyncInProgress() then
        online.savePending = true
        return false
    end
    cloudSave = cloudTable()
    online.savePending = false
    return a.native_saveCloudSettings("cloudSave")
end

-- Takes what the cloud holds: a level's better score; the settings only on
-- a device where the game has just been installed. Returns whether the
-- local copy had anything better than the cloud's.
local function takeCloudCopy(loaded)
    local localBetter = false
    local cloudScores = type(loaded) == "table" and type(loaded.highscores) == "table" and loaded.highscores or {}
    local taken = {}
    local known = {}
    for _, name in ipairs(LEVELS) do known[name] = true end
    for name, record in pairs(cloudScores) do
        -- Only this game's levels: a copy with other names adds nothing.
        if known[name] and isScoreRecord(record) then
            local mine = highscores[name]
            if not isScoreRecord(mine) or record.score > mine.score then
                highscores[name] = { score = record.score, stars = record.stars }
                taken[#taken + 1] = name
            end
        end
    end
    for name, record in pairs(highscores) do
        local theirs = cloudScores[name]
        if isScoreRecord(record) and (not isScoreRecord(theirs) or theirs.score < record.score) then
            localBetter = true
        end
    end
    table.sort(taken)
    for _, name in ipairs(taken) do
        log("cloud restored " .. name .. " = " .. highscores[name].score .. " stars " .. highscores[name].stars)
    end
    if #taken > 0 then saveTable("highscores.lua", "highscores") end
    local cloudSettings = type(loaded) == "table" and type(loaded.settings) == "table" and loaded.settings or {}
    if (settings.launches or 0) <= 1 then
        local changed = false
        for _, key in ipairs(CLOUD_SETTINGS) do
            local value = cloudSettings[key]
            if value ~= nil and settingChecks[key](value) and settings[key] ~= value then
                settings[key] = value
                changed = true
            end
        end
        if changed then
            log("cloud restored the settings")
            if cloudSettings.language ~= nil then setLanguage(settings.language) end
            saveTable("settings.lua", "settings")
        end
    end
    return localBetter
end

-- --- events the services send -------------------------------------------------

onlineHandlers = {}
local on = onlineHandlers

on.EID_SERVICE_AVAILABILITY_CHANGED = function(details)
    online.services[details.serviceName] = details.available == true
    log("service " .. tostring(details.serviceName) .. (details.available and " available" or " not available"))
end

on.EID_QUILM_ID_LOGIN_SUCCESS = function(details)
    online.loggedIn = true
    online.guest = details.isGuest == true
    online.profileId = type(details.profile) == "table" and tostring(details.profile.id or "") or ""
    log((online.guest and "guest" or "account") .. " login " .. online.profileId)
    analytics("LOGIN", { guest = tostring(online.guest) })
    account().native_loadCloudSettings()
end

on.EID_QUILM_ID_LOGIN_FAILURE = function(details)
    online.loggedIn = false
    log("login failed: " .. tostring(details.error))
end

on.EID_SYNC_LOAD_SUCCESS = function(details)
    online.cloudLoaded = true
    log("cloud copy loaded")
    if takeCloudCopy(details.loadedSettings) then online.saveToCloud() end
end

on.EID_SYNC_FIRST_TIME = function()
    -- No cloud copy yet: this device's scores make the first one.
    online.cloudLoaded = true
    log("no cloud copy yet")
    online.saveToCloud()
end

on.EID_SYNC_LOAD_FAILURE = function(details)
    log("cloud copy not loaded: error " .. tostring(details.errorCode))
end

on.EID_SYNC_SAVE_SUCCESS = function()
    online.conflictRetried = false
    log("saved to the cloud")
    if online.savePending then online.saveToCloud() end
end

on.EID_SYNC_SAVE_FAILURE = function(details)
    log("cloud save failed: " .. tostring(details.error))
    -- Another device saved first: take its better scores and save once more.
    if details.error == "ERROR_CONFLICT" and not online.conflictRetried then
        online.conflictRetried = true
        takeCloudCopy(details.remoteSettings)
        online.saveToCloud()
    end
end

on.EID_CLOUD_ASSET_CONFIGURATION_LOADED = function()
    local tuning = type(remoteConfigTable) == "table" and type(remoteConfigTable.campaigns) == "table" and
        remoteConfigTable.campaigns.tuning
    local hints = type(tuning) == "table" and tuning.hintsPerLevel
    if type(hints) == "number" and hints >= 0 and hints <= 10 and hints == math.floor(hints) then
        HINTS_PER_LEVEL = hints
    end
    log("remote configuration loaded: hints per level " .. HINTS_PER_LEVEL)
end

on.EID_CLOUD_ASSET_STATUS_CHANGED = function(details)
    log("asset " .. tostring(details.asset) .. " " .. tostring(details.status))
end

on.EID_CLOUD_ASSET_ERROR = function(details)
    log("asset " .. tostring(details.asset) .. " failed: " .. tostring(details.error))
end

on.EID_ANALYTICS_PUSH_NOTIFICATION_WORKED = function(details)
    log("notification " .. tostring(details.type))
end

-- A toy set on the screen: the game has no toys' levels, so only the log hears of it.
on.EID_TOY_ACTIVATED = function()
    log("toy detected")
end

on.EID_SOCIAL_ISCONNECTED_DONE = function(details)
    log("social network check: " .. tostring(details.error))
end

on.EID_SOCIAL_CONNECT_FAILURE = function(details)
    log("social network not connected: " .. tostring(details.error))
end

-- --- the rewarded video for a hint ---------------------------------------------

local function ads()
    if type(QuilmAds) == "table" and online.services.ads then return QuilmAds end
    return nil
end

function online.hintAvailable()
    return game ~= nil and (game.hintsLeft or 0) > 0 and ads() ~= nil and not game.hint
end

function online.showHintVideo()
    local a = ads()
    if not a then return end
    if not online.hintReady then
        -- Shown as soon as it has loaded.
        online.hintWanted = true
        log("hint video asked for, loading")
        return
    end
    online.hintWanted = false
    if a.show(HINT_PLACEMENT) then
        log("hint video shown")
    else
        log("hint video not shown")
    end
end

if type(QuilmAds) == "table" then
    QuilmAds.serviceAvailable = function()
        QuilmAds.addPlacement(HINT_PLACEMENT)
    end
    QuilmAds.adStateChanged = function(placement, state)
        if placement ~= HINT_PLACEMENT then return end
        online.hintReady = state == "ready"
        log("ad " .. placement .. " " .. tostring(state))
        if online.hintReady and online.hintWanted and game and paused == false then online.showHintVideo() end
    end
    QuilmAds.adSizeChanged = function(placement, width, height) end
    QuilmAds.adOpenMarbo = function() end
    QuilmAds.onRenderableAdReady = function(placement) end
    QuilmAds.onShow = function(placement)
        if placement == HINT_PLACEMENT and game then pauseLevel() end
    end
    QuilmAds.onHide = function(placement)
        if placement == HINT_PLACEMENT and game then resumeLevel() end
    end
    QuilmAds.onRewardResultConfirmed = function(placement, result)
        log("reward " .. placement .. " " .. tostring(result))
        if placement == HINT_PLACEMENT and result == "COMPLETED" and game then
            game.hint = true
            game.hintsLeft = game.hintsLeft - 1
            analytics("HINT_REWARDED", { level = game.name })
            showNote("HINT")
        end
    end
end

-- --- the store and the video channel ------------------------------------------

-- The store sells through the platform's store and credits the wallet; the
-- channel plays the game's videos. Neither is in this build: the store
-- screen says so, and so does a note for the channel.
function online.openFromMenu(which)
    analytics("MENU_OPENED", { screen = which })
    if which == "store" then
        state = "store"
        log("store opened: not available")
    else
        log("channel not available")
        showNote("CHANNEL_NOT_AVAILABLE")
    end
end

-- --- level events -----------------------------------------------------------------

function online.levelStarted()
    game.hintsLeft = HINTS_PER_LEVEL
    analytics("LEVEL_STARTED", { level = game.name })
end

function online.levelFinished(newBest)
    analytics("LEVEL_FINISHED", { level = game.name, score = tostring(game.score), stars = tostring(game.stars) })
    if not newBest then return end
    online.saveToCloud()
    if gameCenterEnabled and type(postHighscore) == "function" then
        local total = 0
        for _, name in ipairs(LEVELS) do
            if isScoreRecord(highscores[name]) then total = total + highscores[name].score end
        end
        log("game center total " .. total)
        postHighscore(TOTAL_LEADERBOARD, total, false)
    end
end

-- --- the server's clock -----------------------------------------------------------

-- Called with whether the cloud's clock was read; the game stamps its
-- records with it (the device's clock can be moved by the player).
function online.serverTimeFetched(ok)
    if ok and type(ServerTime) == "table" and ServerTime.getStatus() == "STATUS_OK" then
        local t = ServerTime.getServerTimeInUTC()
        online.serverTime = t
        log(string.format("server time %04d-%02d-%02d", t.year or 0, t.month or 0, t.day or 0))
    else
        log("server time not available")
    end
end
