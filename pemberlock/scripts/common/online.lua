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
    hintShowing = false,
    hintReloadWanted = false,
    hintsLeft = 0,
    serverTime = nil,
    -- Seconds of frames since the start, and what waits to be tried again
    -- (name -> { at = clock, delay = seconds; at is nil once tried }).
    clock = 0,
    retries = {},
}

-- The rewarded video's placement, and the leaderboard of the total score.
HINT_PLACEMENT = "hint_video"
TOTAL_LEADERBOARD = "LB_TOTAL"
-- Hints a level gives unless the remote configuration says otherwise.
HINTS_PER_LEVEL = 1
-- The table the cloud keeps ("highscores" and the settings a second device takes over).
CLOUD_SETTINGS = { "language", "audioEnabled", "volume" }

-- Status lines go below the terminal's default level (--verbose shows
-- them); warnings are for what went wrong.
local function log(text)
    printInfo("game: " .. text)
end

local function warn(text)
    printWarning("game: " .. text)
end

local function analytics(name, values)
    if type(QuilmAnalytics) == "table" and type(QuilmAnalytics.logEvent) == "function" then
        local ok, err = pcall(QuilmAnalytics.logEvent, name, values or {})
        if not ok then warn("analytics event " .. name .. " not logged: " .. tostring(err)) end
    end
end
online.logEvent = analytics

local function account()
    if type(QuilmAccount) == "table" and g_quilm_account_available then return QuilmAccount end
    return nil
end

-- --- trying again -----------------------------------------------------------------

-- What fails while the cloud is away (the login, the cloud copy's load or
-- save) is tried again as long as the game runs, each wait twice the last.
RETRY_FIRST_SECONDS = 2
RETRY_LAST_SECONDS = 120

local retryActions = {}

local function retryLater(what)
    local last = online.retries[what]
    local delay = last and math.min(last.delay * 2, RETRY_LAST_SECONDS) or RETRY_FIRST_SECONDS
    online.retries[what] = { at = online.clock + delay, delay = delay }
    log(what .. " tried again in " .. delay .. " s")
end

-- A success starts the waits from the first again.
local function succeeded(what)
    online.retries[what] = nil
end

local function runDueRetries()
    for what, retry in pairs(online.retries) do
        if retry.at and online.clock >= retry.at then
            retry.at = nil
            retryActions[what]()
        end
    end
end

local function login()
    local a = account()
    if not a or online.loggedIn or a.native_isLoginInProgress() then return end
    log("logging in")
    -- What answers now is this login's, not screens that failed before.
    online.screensFailed = nil
    a.native_login(false, false)
end
retryActions.login = login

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
        login()
    else
        log("playing offline")
    end
    analytics("GAME_STARTED", { launches = tostring(settings.launches or 0) })
end

-- --- the cloud copy of the scores -------------------------------------------------

-- What goes to the cloud: the high scores, a few settings and the coins as
-- the vouchers credited (id -> coins), so that every device of the account
-- adds the ones it has not seen and none is lost or counted twice.
local function cloudTable()
    local copy = { highscores = {}, settings = {}, vouchers = {} }
    for name, record in pairs(highscores) do
        if type(name) == "string" and isScoreRecord(record) then
            copy.highscores[name] = { score = record.score, stars = record.stars }
        end
    end
    for _, key in ipairs(CLOUD_SETTINGS) do copy.settings[key] = settings[key] end
    for id, credited in pairs(settings.vouchers or {}) do copy.vouchers[id] = voucherCoins(credited) end
    -- The copy's vouchers this device did not credit (of no value the
    -- catalog gives yet) stay in it for the devices that can.
    for id, coins in pairs(online.heldVouchers) do
        if copy.vouchers[id] == nil then copy.vouchers[id] = coins end
    end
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
retryActions.save = online.saveToCloud

retryActions.load = function()
    local a = account()
    if not a or not online.loggedIn or online.cloudLoaded then return end
    if a.native_isCloudSyncInProgress() then
        retryLater("load")
        return
    end
    a.native_loadCloudSettings()
end

-- The coins a voucher of the catalog may give: a pack's, and what the
-- catalog's client data says the coins product gives (once it is known).
local catalogCoins

local function catalogValues()
    local values = { [COINS_PER_PACK] = true }
    local coins = catalogCoins(COINS_PRODUCT)
    if coins then values[coins] = true end
    return values
end

-- The cloud's copy is written with the player's own token: a voucher in it
-- counts only with a value the catalog gives, and only so many of them.
-- One of a value not known here is held (not credited, kept in the copy);
-- what is beyond any player's count is left out.
online.heldVouchers = {}

-- The vouchers another device credited that this one has not: their coins
-- are added here. Returns how many.
local function takeCloudVouchers(cloudVouchers)
    if type(cloudVouchers) ~= "table" then return 0 end
    settings.vouchers = settings.vouchers or {}
    local values = catalogValues()
    local have = countVouchers(settings.vouchers)
    local held = countVouchers(online.heldVouchers)
    local taken, coins, heldNow, over = 0, 0, 0, 0
    local ids = {}
    for id, credited in pairs(cloudVouchers) do
        if isVoucherId(id) and isVoucherCoins(credited) and not settings.vouchers[id] then ids[#ids + 1] = id end
    end
    -- In the order of their ids: the same copy gives every device the same ones.
    table.sort(ids)
    for _, id in ipairs(ids) do
        local credited = cloudVouchers[id]
        if values[credited] and have < MAX_VOUCHERS then
            settings.vouchers[id] = credited
            online.heldVouchers[id] = nil
            have = have + 1
            coins = coins + credited
            taken = taken + 1
        elseif not values[credited] and online.heldVouchers[id] == nil and held < MAX_VOUCHERS then
            online.heldVouchers[id] = credited
            held = held + 1
            heldNow = heldNow + 1
        elseif online.heldVouchers[id] == nil then
            over = over + 1
        end
    end
    if heldNow > 0 then warn("cloud copy: " .. heldNow .. " vouchers of no value the catalog gives, not credited") end
    if over > 0 then warn("cloud copy: " .. over .. " vouchers beyond " .. MAX_VOUCHERS .. " left out") end
    if taken > 0 then
        updateCoins()
        log("cloud restored " .. taken .. " vouchers, " .. coins .. " coins, now " .. settings.coins)
    end
    return taken
end

-- Held vouchers whose value the catalog now gives are credited.
local function creditHeldVouchers()
    local held = online.heldVouchers
    if next(held) == nil then return end
    online.heldVouchers = {}
    if takeCloudVouchers(held) > 0 then saveTable("settings.lua", "settings") end
    -- Those still of no known value stay held.
    for id, coins in pairs(held) do
        if not settings.vouchers[id] then online.heldVouchers[id] = coins end
    end
end

-- Coins belong to the account that got them: signing in to another
-- account puts this one's vouchers away and takes out the other's (none
-- for an account new to this device). Saves of older versions name no
-- account: theirs is the first one to sign in.
local function useWalletOf(id)
    if id == "" or settings.vouchersOwner == id then return end
    local owner = settings.vouchersOwner
    settings.vouchersOwner = id
    if owner ~= nil then
        settings.otherWallets = type(settings.otherWallets) == "table" and settings.otherWallets or {}
        if next(settings.vouchers or {}) ~= nil then settings.otherWallets[owner] = settings.vouchers end
        settings.vouchers = settings.otherWallets[id] or {}
        settings.otherWallets[id] = nil
        if next(settings.otherWallets) == nil then settings.otherWallets = nil end
        online.heldVouchers = {}
        updateCoins()
        log("coins of account " .. id .. ": " .. settings.coins)
    end
    saveTable("settings.lua", "settings")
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
        -- Only this game's levels: a copy with other names adds nothing,
        -- and a score no level gives is no record (isScoreRecord).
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
    if #taken > 0 then
        saveTable("highscores.lua", "highscores")
        -- What the restored scores show was done is earned now.
        if type(earnScoreAchievements) == "function" then earnScoreAchievements() end
    end
    local cloudVouchers = type(loaded) == "table" and loaded.vouchers or nil
    local vouchersTaken = takeCloudVouchers(cloudVouchers) > 0
    for id in pairs(settings.vouchers or {}) do
        if type(cloudVouchers) ~= "table" or cloudVouchers[id] == nil then localBetter = true end
    end
    local cloudSettings = type(loaded) == "table" and type(loaded.settings) == "table" and loaded.settings or {}
    local changed = false
    if (settings.launches or 0) <= 1 then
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
        end
    end
    if changed or vouchersTaken then saveTable("settings.lua", "settings") end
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
    succeeded("login")
    local wasScreens = online.screensLogin or online.screensFailed
    online.screensLogin = nil
    online.screensFailed = nil
    local profile = type(details.profile) == "table" and details.profile or {}
    local id = tostring(profile.id or "")
    online.loggedIn = true
    online.guest = details.isGuest == true
    online.email = type(profile.email) == "string" and profile.email or ""
    -- Another account's copy is loaded afresh before anything is saved to it.
    if id ~= online.profileId then online.cloudLoaded = false end
    online.profileId = id
    useWalletOf(id)
    log((online.guest and "guest" or "account") .. " login " .. online.profileId)
    if wasScreens then
        log("account screens: " .. wasScreens .. " done, " .. (online.guest and "guest" or "signed in"))
        online.accountSays("ACCOUNT_SIGNED_IN")
    end
    analytics("LOGIN", { guest = tostring(online.guest) })
    account().native_loadCloudSettings()
end

on.EID_QUILM_ID_LOGIN_FAILURE = function(details)
    local cancelled = details.error == "ERROR_USER_CANCELLED_LOGIN"
    local wasScreens = online.screensLogin
    online.screensLogin = nil
    if not wasScreens and online.screensFailed then
        -- Screens whose login failed stay open: their close (a cancel) or
        -- another failure of theirs still ends that login, not the session.
        wasScreens = online.screensFailed
        log("account screens: " .. wasScreens .. " closed after a failure: " .. tostring(details.error))
        if cancelled then online.screensFailed = nil end
        online.accountSays(cancelled and "ACCOUNT_CANCELLED" or "ACCOUNT_FAILED")
        return
    end
    if wasScreens then
        -- The screens were closed or refused: the account signed in before
        -- (a guest, most often) stays as it was.
        log("account screens: " .. wasScreens .. " ended: " .. tostring(details.error))
        online.screensFailed = not cancelled and wasScreens or nil
        online.accountSays(cancelled and "ACCOUNT_CANCELLED" or "ACCOUNT_FAILED")
        return
    end
    online.loggedIn = false
    warn("login failed: " .. tostring(details.error))
    -- The cloud may be away for a while: the login is tried again.
    retryLater("login")
end

on.EID_SYNC_LOAD_SUCCESS = function(details)
    succeeded("load")
    online.cloudLoaded = true
    log("cloud copy loaded")
    local localBetter = takeCloudCopy(details.loadedSettings)
    if details.damaged == true then
        -- A copy with parts that do not read (kept aside by the native
        -- side): what read is merged, and the merge replaces it.
        warn("cloud copy damaged: replaced by what could be read and this device's")
        showNote("CLOUD_COPY_REPAIRED")
        online.saveToCloud()
    elseif localBetter then
        online.saveToCloud()
    end
end

on.EID_SYNC_FIRST_TIME = function()
    -- No cloud copy yet: this device's scores make the first one.
    succeeded("load")
    online.cloudLoaded = true
    log("no cloud copy yet")
    online.saveToCloud()
end

-- The storage's error for a key it does not hold: the first start, which
-- EID_SYNC_FIRST_TIME then tells.
SYNC_NO_SUCH_KEY = 2

on.EID_SYNC_LOAD_FAILURE = function(details)
    if details.errorCode == SYNC_NO_SUCH_KEY then
        log("cloud copy not loaded: error " .. tostring(details.errorCode))
        return
    end
    warn("cloud copy not loaded: error " .. tostring(details.errorCode))
    -- Without the cloud's copy nothing is saved there: it is loaded again.
    retryLater("load")
end

on.EID_SYNC_SAVE_SUCCESS = function()
    succeeded("save")
    online.conflictRetried = false
    log("saved to the cloud")
    if online.savePending then online.saveToCloud() end
end

on.EID_SYNC_SAVE_FAILURE = function(details)
    warn("cloud save failed: " .. tostring(details.error))
    -- Another device saved first: take its better scores and its vouchers
    -- and save once more at once; anything else (the cloud away) later.
    if details.error == "ERROR_CONFLICT" then
        -- A damaged copy the same as on loading: what reads is merged.
        if details.damaged == true then warn("cloud copy damaged: replaced by what could be read and this device's") end
        takeCloudCopy(details.remoteSettings)
    end
    if details.error == "ERROR_CONFLICT" and not online.conflictRetried then
        online.conflictRetried = true
        online.saveToCloud()
    else
        retryLater("save")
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
    -- The age gate, when the configuration asks for it and from its launch on.
    local gate = type(remoteConfigTable) == "table" and remoteConfigTable.ageGenderQuery
    if type(gate) == "table" and gate.enabled == true and type(settings.age) ~= "number" and not online.ageAsked then
        local from = type(gate.fromLaunch) == "number" and gate.fromLaunch or 1
        if (settings.launches or 0) >= from then
            online.ageAsked = true
            online.ageGateWanted = gate
        end
    end
end

on.EID_CLOUD_ASSET_STATUS_CHANGED = function(details)
    log("asset " .. tostring(details.asset) .. " " .. tostring(details.status))
end

on.EID_CLOUD_ASSET_ERROR = function(details)
    warn("asset " .. tostring(details.asset) .. " failed: " .. tostring(details.error))
end

on.EID_ANALYTICS_PUSH_NOTIFICATION_WORKED = function(details)
    log("notification " .. tostring(details.type))
end

-- A toy set on the screen: the game has no toys' levels, so only the log hears of it.
on.EID_TOY_ACTIVATED = function()
    log("toy detected")
end

on.EID_SOCIAL_ISCONNECTED_DONE = function(details)
    if details.success then
        local p = type(details.facebookProfile) == "table" and details.facebookProfile or {}
        online.facebookName = tostring(p.name or "")
        log("social network check: connected")
    else
        log("social network check: " .. tostring(details.error))
    end
end

on.EID_SOCIAL_CONNECT_SUCCESS = function(details)
    local p = type(details.facebookProfile) == "table" and details.facebookProfile or {}
    online.facebookName = tostring(p.name or "")
    log("social network connected")
    online.accountSays("ACCOUNT_FACEBOOK_CONNECTED")
    -- And checked, as the next start would.
    local a = account()
    if a then a.native_startConnectedToFacebookCheck() end
end

on.EID_FRIENDS_CHANGED = function(details)
    local count = details.count
    if type(count) ~= "number" or count < 0 or count ~= math.floor(count) then return end
    online.friendsCount = count
    log("friends " .. count)
end

on.EID_SOCIAL_CONNECT_FAILURE = function(details)
    log("social network not connected: " .. tostring(details.error))
    online.accountSays("ACCOUNT_FACEBOOK_FAILED")
end

-- --- the account screen -----------------------------------------------------------

-- What the account screen says last (a text key), besides who is signed in.
online.accountMessage = nil

function online.accountSays(key)
    online.accountMessage = key
end

function online.accountAvailable()
    return account() ~= nil and online.services.identityLevel2 == true
end

-- --- the age gate -----------------------------------------------------------------

-- The player's age in whole years as the gate answered it (settings.age),
-- asked before the first registration and where the remote configuration's
-- "ageGenderQuery" asks for it: { enabled = true, fromLaunch = N (the Nth
-- start on; 1 when absent), cancellable = false (true when absent), title =
-- text (the gate's own when absent) }, once a session, on the menu, while
-- the age is not known. Accounts (a registration, the social network) are
-- for players of this age and over.
ACCOUNT_AGE = 13

local function ageGate()
    local g = type(native) == "table" and native.AgeGenderSystem or nil
    if type(g) == "table" and type(g.showAgeGenderQuery) == "function" then return g end
    return nil
end

-- Puts the gate up (why: for the log); then(age) runs once it ends, with
-- nil when the player closed it. False when no gate could be shown.
function online.askAge(why, options, after)
    local g = ageGate()
    if not g or online.ageGateOpen then return false end
    options = options or {}
    g.onQueryCompleted = function(age)
        online.ageGateOpen = false
        if type(age) == "number" and age >= 0 and age < 200 then
            settings.age = math.floor(age)
            saveTable("settings.lua", "settings")
        end
        log("age gate answered (" .. why .. ")")
        if after then after(settings.age) end
    end
    g.onQueryCancelled = function()
        online.ageGateOpen = false
        log("age gate closed (" .. why .. ")")
        if after then after(nil) end
    end
    local title = type(options.title) == "string" and options.title or ""
    if not g.showAgeGenderQuery(title, options.cancellable ~= false) then return false end
    online.ageGateOpen = true
    log("age gate shown (" .. why .. ")")
    return true
end

-- Whether accounts are for this player: unknown ages are not refused here.
function online.oldEnoughForAccounts()
    return type(settings.age) ~= "number" or settings.age >= ACCOUNT_AGE
end

-- Every frame: the gate the remote configuration asks for, on the menu.
function online.ageGateTick()
    local ask = online.ageGateWanted
    if not ask or online.ageGateOpen or state ~= "menu" or online.channelScreen() or online.screensLogin then
        return
    end
    online.ageGateWanted = nil
    if type(settings.age) == "number" then return end
    online.askAge("configuration", ask)
end

-- The login screens: "signin" (with its password request) or "register"
-- (a guest's registration keeps the guest's scores: an upgrade). Before the
-- first registration the player's age is asked; a player under the age of
-- accounts is told so, and no registration opens.
function online.openLoginScreens(which)
    local a = account()
    if not online.accountAvailable() then
        online.accountSays("ACCOUNT_NOT_AVAILABLE")
        return
    end
    if online.screensLogin or online.ageGateOpen or a.native_isLoginInProgress() then return end
    if which == "register" and type(settings.age) ~= "number" and ageGate() then
        online.accountSays(nil)
        online.askAge("registration", {}, function(age)
            if age == nil then
                online.accountSays("ACCOUNT_CANCELLED")
            else
                online.openLoginScreens("register")
            end
        end)
        return
    end
    if which == "register" and not online.oldEnoughForAccounts() then
        log("account screens: not for players under " .. ACCOUNT_AGE)
        online.accountSays("ACCOUNT_TOO_YOUNG")
        return
    end
    local what = which == "register" and (online.guest and "upgrade" or "register") or "signin"
    online.screensLogin = what
    online.screensFailed = nil
    online.accountSays(nil)
    log("account screens: " .. what)
    a.native_login(true, which ~= "register")
end

function online.connectFacebook()
    local a = account()
    if not online.accountAvailable() or not online.loggedIn then
        online.accountSays("ACCOUNT_NOT_AVAILABLE")
        return
    end
    if not online.oldEnoughForAccounts() then
        log("social network: not for players under " .. ACCOUNT_AGE)
        online.accountSays("ACCOUNT_TOO_YOUNG")
        return
    end
    log("social network connecting")
    online.accountSays("ACCOUNT_FACEBOOK_CONNECTING")
    a.native_connectToFacebook()
end

-- --- the rewarded video for a hint ---------------------------------------------

local function ads()
    if type(QuilmAds) == "table" and online.services.ads then return QuilmAds end
    return nil
end

-- The hint is offered while the level has one left and its video has
-- loaded (a button that does nothing visible is no offer).
function online.hintAvailable()
    return game ~= nil and (game.hintsLeft or 0) > 0 and ads() ~= nil and online.hintReady and not online.hintShowing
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
        if state == "shown" then online.hintShowing = true end
        if state == "hidden" then
            online.hintShowing = false
            -- A shown video is used: a level with hints left loads the next
            -- (in the next frame, outside the ads manager's report).
            online.hintReloadWanted = game ~= nil and (game.hintsLeft or 0) > 0
        end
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

-- --- the store -------------------------------------------------------------------

-- The store sells one consumable, a pack of coins, through the platform's
-- store; what is bought (or given for a code) arrives as a voucher in the
-- player's wallet, is credited once per voucher id and then consumed.
COINS_PRODUCT = "coins100"
-- (COINS_PER_PACK, the coins of a voucher of older saves, is gamelogic.lua's.)
-- The code the store's button redeems.
STORE_CODE = "WELCOME"
PROVIDER_TRIES = 3

online.store = {
    provider = nil,     -- the payment provider once selected
    asked = false,      -- providers asked for, no answer yet
    walletWanted = false,
    consuming = {},     -- voucher id -> its consume sent (a fetch meanwhile hands it again)
    toConsume = {},     -- voucher id -> credited, consumed once the coins are saved
    consumesOut = 0,    -- consumes sent and not answered yet
    -- The coins credited since the settings were last saved (heard: a
    -- frame has passed since the first of them came).
    unsaved = { vouchers = 0, coins = 0, heard = false },
    saveRetryAt = nil,  -- a save of the coins that failed goes again then
    saveDelay = 0,
    coinsOf = {},       -- product id -> the coins of its voucher, for the fetch under way
    failures = 0,       -- providers refused so far (asked again up to PROVIDER_TRIES times)
    message = "STORE_NOT_AVAILABLE",
    detail = "STORE_NOT_AVAILABLE_WHY",
}

local function payment()
    if type(Payment) == "table" then return Payment end
    return nil
end

local function wallet()
    if type(Wallet) == "table" and Wallet.isAvailable() then return Wallet end
    return nil
end

local function storeSays(message, detail)
    online.store.message = message
    online.store.detail = detail
end

function online.storeReady()
    return online.store.provider ~= nil
end

-- The coins the catalog's client data gives a product's voucher, nil
-- while the catalog is not known or says nothing.
catalogCoins = function(productId)
    local p = payment()
    local ok, products = pcall(function() return p and p.getIapProducts() end)
    local product = ok and type(products) == "table" and products[productId]
    local data = type(product) == "table" and product.clientData
    if type(data) == "string" then data = tonumber(string.match(data, '"coins"%s*:%s*(%d+)')) end
    if type(data) == "table" then data = data.coins end
    if not isVoucherCoins(data) then return nil end
    return data
end

-- The coins a product's voucher is worth (the catalog says, else the
-- pack's default), asked once a fetch.
local function coinsOf(productId)
    local known = online.store.coinsOf[productId]
    if known then return known end
    local data = catalogCoins(productId) or COINS_PER_PACK
    online.store.coinsOf[productId] = data
    return data
end

-- A product's price as the store writes it ("0.99 EUR"), nil when the
-- store lists no such product.
function online.productPrice(productId)
    local p = payment()
    local ok, products = pcall(function() return p and p.getIapProducts() end)
    local product = ok and type(products) == "table" and products[productId]
    if type(product) ~= "table" or type(product.price) ~= "string" or product.price == "" then return nil end
    return product.price
end

local function fetchWallet()
    local w = wallet()
    if w then
        online.store.walletWanted = false
        online.store.coinsOf = {}
        w.fetchWallet()
    else
        -- The wallet comes a frame after the provider.
        online.store.walletWanted = true
    end
end

function online.askForProviders()
    local p = payment()
    if not p or online.store.provider or online.store.asked or not online.loggedIn then return end
    if online.store.failures >= PROVIDER_TRIES then return end
    -- Until its payment object is made the store answers every ask with a failure.
    if not p.iapIsAllowed() then return end
    online.store.asked = true
    p.iapInitPaymentProviders()
end

function online.buyCoins()
    local p = payment()
    if not p or not online.storeReady() then
        storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
        return
    end
    log("buying " .. COINS_PRODUCT)
    storeSays("STORE_BUYING", nil)
    p.iapBuyItem(COINS_PRODUCT)
end

function online.redeemCode(code)
    local p = payment()
    if not p or not online.storeReady() then
        storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
        return
    end
    log("redeeming a code")
    storeSays("STORE_REDEEMING", nil)
    p.iapRedeemCode(code)
end

-- The store is connecting while a login or its providers are under way.
function online.storeConnecting()
    local a = account()
    if not a or not online.services.identityLevel2 then return false end
    if online.loggedIn then return online.store.asked end
    return a.native_isLoginInProgress()
end

-- The coins credited go to the settings in one save, in the frame after
-- the one that heard them (a wallet answer of thousands of vouchers is
-- heard in one frame and saved in the next, each within a frame's time);
-- their vouchers are consumed only once it is written, and the cloud's
-- copy follows a frame later. A save that fails keeps them (the wallet
-- hands them again at its next fetch or start) and is tried again later.
local function settleVouchers()
    local store = online.store
    local credited = store.unsaved
    if store.cloudCopyWanted then
        store.cloudCopyWanted = false
        -- The other devices of the account take them from the cloud's copy.
        online.saveToCloud()
    end
    if credited.vouchers > 0 then
        if not credited.heard then
            credited.heard = true
            return
        end
        if store.saveRetryAt and online.clock < store.saveRetryAt then return end
        saveTable("settings.lua", "settings")
        if pendingSaves["settings.lua"] then
            if store.saveDelay == 0 then
                warn("coins not saved: " .. credited.vouchers .. " vouchers kept until they are")
            end
            store.saveDelay = math.min(math.max(store.saveDelay * 2, RETRY_FIRST_SECONDS), RETRY_LAST_SECONDS)
            store.saveRetryAt = online.clock + store.saveDelay
            return
        end
        if credited.vouchers == 1 then
            log("voucher credited " .. credited.coins .. " coins, now " .. settings.coins)
        else
            log(credited.vouchers .. " vouchers credited, " .. credited.coins .. " coins, now " .. settings.coins)
        end
        store.unsaved = { vouchers = 0, coins = 0, heard = false }
        store.saveRetryAt = nil
        store.saveDelay = 0
        store.cloudCopyWanted = true
    end
    local w = type(Wallet) == "table" and Wallet or nil
    for id in pairs(store.toConsume) do
        store.toConsume[id] = nil
        if w and not store.consuming[id] then
            store.consuming[id] = true
            store.consumesOut = store.consumesOut + 1
            w.consumeVoucher(id)
        end
    end
end

-- Every frame: the wallet asked for once it is there, the providers once
-- logged in (the store is open when the player comes to it, and vouchers
-- of an earlier run are credited), the vouchers credited since the last
-- frame saved, and what failed tried again when its wait is over.
function online.tick(dt)
    online.clock = online.clock + (dt or 0)
    if online.store.walletWanted and wallet() then fetchWallet() end
    online.askForProviders()
    settleVouchers()
    runDueRetries()
    if online.hintReloadWanted then
        online.hintReloadWanted = false
        local a = ads()
        if a and not online.hintShowing then a.refresh(HINT_PLACEMENT) end
    end
    if state == "store" and not online.storeReady() then
        if online.storeConnecting() then
            storeSays("STORE_CONNECTING", nil)
        elseif online.store.message == "STORE_CONNECTING" then
            storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
        end
    end
end

if type(Payment) == "table" then
    Payment.onPaymentProviderSelected = function(providerId)
        online.store.provider = providerId
        online.store.asked = false
        log("store provider " .. tostring(providerId))
        storeSays("STORE_OPEN", nil)
        -- Vouchers left from an earlier run (bought, or given for a code) are credited now.
        fetchWallet()
        -- The catalog is known now: the cloud copy's vouchers it gives count.
        creditHeldVouchers()
    end
    Payment.onInitPaymentProvidersFailed = function()
        online.store.provider = nil
        online.store.asked = false
        online.store.failures = online.store.failures + 1
        log("store not available")
        storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
    end
    Payment.onPurchaseStatusPaymentNewChanged = function(productId, status, receipt)
        log("purchase " .. tostring(productId) .. " status " .. tostring(status))
        if status == 0 or status == 5 then
            storeSays("STORE_BOUGHT", nil)
            analytics("COINS_BOUGHT", { product = tostring(productId) })
            fetchWallet()
        elseif status == 2 then
            storeSays("STORE_BUY_CANCELLED", nil)
        elseif status == 3 or status == 6 then
            -- Waiting for an approval, or for the cloud (the queue asks it
            -- again, or its outcome waits for the disk): the coins come
            -- later, the purchase has not failed. Those the wallet already
            -- holds are credited now.
            storeSays("STORE_BUY_PENDING", nil)
            if status == 6 then fetchWallet() end
        else
            storeSays("STORE_BUY_FAILED", "STORE_NOT_AVAILABLE_WHY")
        end
    end
    Payment.onRestoreDone = function(ok)
        log("restore " .. (ok and "done" or "failed"))
        if ok then fetchWallet() end
    end
    Payment.onCodeRedeemed = function(result, code, voucherId)
        if result == 0 then
            log("code redeemed")
            storeSays("STORE_CODE_REDEEMED", nil)
            fetchWallet()
        else
            log("code refused: " .. tostring(result))
            storeSays("STORE_CODE_REFUSED", "STORE_CODE_REFUSED_WHY")
        end
    end
end

if type(Wallet) == "table" then
    -- The wallet hands a voucher again until it is consumed: the coins go
    -- in once per voucher id (kept with the coins they gave), are saved
    -- with the others of the frame, and only then is it consumed.
    Wallet.onWalletProcessVoucher = function(productId, voucherId, consumable, source, sourceId)
        if productId ~= COINS_PRODUCT or not consumable or not isVoucherId(voucherId) then
            log("voucher for " .. tostring(productId) .. " kept")
            return
        end
        local coins = coinsOf(productId)
        if creditVoucher(voucherId, coins) then
            online.heldVouchers[voucherId] = nil
            local credited = online.store.unsaved
            credited.vouchers = credited.vouchers + 1
            credited.coins = credited.coins + coins
        end
        online.store.toConsume[voucherId] = true
    end
    -- (A consumed voucher stays in "consuming": a fetch still under way may hand it once more.)
    Wallet.onWalletVoucherConsumed = function(voucherId)
        online.store.consumesOut = math.max(online.store.consumesOut - 1, 0)
        if online.store.consumesOut == 0 then log("vouchers consumed") end
    end
    Wallet.onWalletError = function(code, message, voucherId)
        warn("wallet error " .. tostring(code))
        -- A consume that failed is sent again at the voucher's next fetch.
        if type(voucherId) == "string" and online.store.consuming[voucherId] then
            online.store.consuming[voucherId] = nil
            online.store.consumesOut = math.max(online.store.consumesOut - 1, 0)
        end
        storeSays("STORE_WALLET_ERROR", "STORE_NOT_AVAILABLE_WHY")
    end
end

on.EID_PAYMENT_SYSTEM_NOT_INITIALISED = function()
    log("payment system not ready")
    storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
end

on.EID_PAYMENT_VERIFY_REWARD_DONE = function(details)
    log("reward " .. tostring(details.rewardRule) .. " may be given: " .. tostring(details.productId))
end

on.EID_PAYMENT_VERIFY_REWARD_ERROR = function(details)
    log("reward " .. tostring(details.rewardRule) .. " refused: " .. tostring(details.errorName))
    storeSays("STORE_REWARD_REFUSED", nil)
end

-- --- the video channel ------------------------------------------------------------

local function channel()
    if type(QuilmChannel) == "table" and online.services.channel then return QuilmChannel end
    return nil
end

function online.openChannel(payload)
    local c = channel()
    if not c then
        log("channel not available")
        showNote("CHANNEL_NOT_AVAILABLE")
        return
    end
    if c.isChannelViewOpened() or online.channelOpening then return end
    local w, h = screenPixels()
    log("channel opening")
    online.channelOpening = true
    c.openChannelView(settings.language or "en", math.floor(w), math.floor(h), payload or "", "menu")
end

-- Closes the open channel (a tap on its screen: the page draws no close
-- button here).
function online.closeChannel()
    local c = channel()
    if c and type(c.closeChannelView) == "function" and c.closeChannelView() then log("channel closing") end
end

-- What the channel shows while it is open, nil while it is not: the page
-- has no screen of its own, so the game draws this under it.
function online.channelScreen()
    local c = channel()
    if not c or type(c.channelScreen) ~= "function" then return nil end
    local screen = c.channelScreen()
    if not screen.open then return nil end
    return screen
end

if type(QuilmChannel) == "table" then
    QuilmChannel.onServiceAvailabilityChanged = function()
        log("channel service ready")
    end
    QuilmChannel.onChannelShown = function()
        online.channelOpening = false
        log("channel shown")
        analytics("CHANNEL_SHOWN", {})
    end
    QuilmChannel.onChannelClosed = function()
        online.channelOpening = false
        log("channel closed")
    end
    QuilmChannel.onChannelCancelled = function()
        online.channelOpening = false
        log("channel cancelled")
    end
    QuilmChannel.onChannelLoadingFailed = function()
        online.channelOpening = false
        log("channel not available")
        showNote("CHANNEL_NOT_AVAILABLE")
    end
    QuilmChannel.onNewChannelContentUpdated = function(count)
        online.newVideos = count
        log("channel new videos " .. tostring(count))
    end
    -- A push for the channel opens it where it points.
    QuilmChannel.onRemoteNotificationReceived = function(payload)
        log("channel push")
        online.openChannel(payload)
    end
    QuilmChannel.notifyEventManager = function(name, details)
        notifyEventManager(name, details)
    end
end

function online.openFromMenu(which)
    analytics("MENU_OPENED", { screen = which })
    if which == "store" then
        state = "store"
        log("store opened")
        if not online.storeReady() then
            storeSays("STORE_NOT_AVAILABLE", "STORE_NOT_AVAILABLE_WHY")
            -- Coming to the store asks once more (logging in first if that failed).
            online.store.failures = 0
            if online.services.identityLevel2 then login() end
            online.askForProviders()
            if online.storeConnecting() then storeSays("STORE_CONNECTING", nil) end
        else
            storeSays("STORE_OPEN", nil)
        end
    elseif which == "account" then
        state = "account"
        if online.accountAvailable() then
            online.accountSays(nil)
        else
            online.accountSays("ACCOUNT_NOT_AVAILABLE")
        end
        log("account opened")
    else
        online.openChannel("")
    end
end

-- --- level events -----------------------------------------------------------------

function online.levelStarted()
    game.hintsLeft = HINTS_PER_LEVEL
    -- The last level's hints may have left no video loaded.
    online.hintReloadWanted = HINTS_PER_LEVEL > 0 and not online.hintReady and not online.hintShowing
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

-- --- the shelf of the maker's other games -----------------------------------------

local function shelf()
    -- Published in the game's "native" table, not as a global.
    local s = type(native) == "table" and native.QuilmShelf or nil
    if type(s) == "table" then return s end
    return nil
end

-- A tap on one of the shelf's games: its store page (or the game) opens
-- outside the game, and the player is told so, or that it cannot open here.
function online.shelfGameOpened(name, opened)
    log("shelf game " .. tostring(name) .. (opened and " opened" or " not opened"))
    showNote(opened and "SHELF_OPENED" or "SHELF_NOT_OPENED")
end

if shelf() then shelf().onGameOpened = online.shelfGameOpened end

-- Every frame: the shelf shows (and takes touches) on the menu only.
function online.shelfTick(dt, onMenu)
    local s = shelf()
    if not s then return end
    if s.onGameOpened == nil then s.onGameOpened = online.shelfGameOpened end
    if online.shelfShown ~= onMenu then
        online.shelfShown = onMenu
        s.setAllowed(onMenu)
        s.setInputCapturing(onMenu)
        log("shelf " .. (onMenu and "shown" or "hidden"))
    end
    s.update(dt or 0)
end

function online.shelfHasInput()
    local s = shelf()
    return s ~= nil and s.isCapturingInput()
end

function online.drawShelf()
    local s = shelf()
    if s and online.shelfShown then s.render() end
end

-- Game Center's leaderboard screen (drawn over the menu until its Done).
function online.showLeaderboard()
    if not gameCenterEnabled or type(showLeaderboards) ~= "function" then
        log("leaderboard not available")
        showNote("LEADERBOARD_NOT_AVAILABLE")
        return
    end
    log("leaderboard opening")
    showLeaderboards()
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
