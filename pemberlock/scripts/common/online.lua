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
    warn("login failed: " .. tostring(details.error))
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

-- The storage's error for a key it does not hold: the first start, which
-- EID_SYNC_FIRST_TIME then tells.
SYNC_NO_SUCH_KEY = 2

on.EID_SYNC_LOAD_FAILURE = function(details)
    local say = details.errorCode == SYNC_NO_SUCH_KEY and log or warn
    say("cloud copy not loaded: error " .. tostring(details.errorCode))
end

on.EID_SYNC_SAVE_SUCCESS = function()
    online.conflictRetried = false
    log("saved to the cloud")
    if online.savePending then online.saveToCloud() end
end

on.EID_SYNC_SAVE_FAILURE = function(details)
    warn("cloud save failed: " .. tostring(details.error))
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

-- --- the store -------------------------------------------------------------------

-- The store sells one consumable, a pack of coins, through the platform's
-- store; what is bought (or given for a code) arrives as a voucher in the
-- player's wallet, is credited once per voucher id and then consumed.
COINS_PRODUCT = "coins100"
COINS_PER_PACK = 100
-- The code the store's button redeems (the game has no text entry).
STORE_CODE = "WELCOME"
PROVIDER_TRIES = 3

online.store = {
    provider = nil,     -- the payment provider once selected
    asked = false,      -- providers asked for, no answer yet
    walletWanted = false,
    consuming = {},     -- voucher id -> its consume sent (a fetch meanwhile hands it again)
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

-- The coins a product's voucher is worth (the catalog's client data says, else the pack's default).
local function coinsOf(productId)
    local p = payment()
    local ok, products = pcall(function() return p and p.getIapProducts() end)
    local product = ok and type(products) == "table" and products[productId]
    local data = type(product) == "table" and product.clientData
    if type(data) == "string" then data = tonumber(string.match(data, '"coins"%s*:%s*(%d+)')) end
    if type(data) == "table" then data = data.coins end
    if type(data) == "number" and data > 0 and data <= 100000 and data == math.floor(data) then return data end
    return COINS_PER_PACK
end

local function fetchWallet()
    local w = wallet()
    if w then
        online.store.walletWanted = false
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

-- Every frame: the wallet asked for once it is there, the providers once
-- logged in (the store is open when the player comes to it, and vouchers
-- of an earlier run are credited).
function online.tick()
    if online.store.walletWanted and wallet() then fetchWallet() end
    online.askForProviders()
end

if type(Payment) == "table" then
    Payment.onPaymentProviderSelected = function(providerId)
        online.store.provider = providerId
        online.store.asked = false
        log("store provider " .. tostring(providerId))
        storeSays("STORE_OPEN", nil)
        -- Vouchers left from an earlier run (bought, or given for a code) are credited now.
        fetchWallet()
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
        elseif status == 3 then
            storeSays("STORE_BUY_PENDING", nil)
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
    -- in once per voucher id, then it is consumed.
    Wallet.onWalletProcessVoucher = function(productId, voucherId, consumable, source, sourceId)
        if productId ~= COINS_PRODUCT or not consumable or type(voucherId) ~= "string" or voucherId == "" then
            log("voucher for " .. tostring(productId) .. " kept")
            return
        end
        settings.vouchers = settings.vouchers or {}
        if not settings.vouchers[voucherId] then
            local coins = coinsOf(productId)
            settings.coins = (settings.coins or 0) + coins
            settings.vouchers[voucherId] = true
            saveTable("settings.lua", "settings")
            log("voucher credited " .. coins .. " coins, now " .. settings.coins)
        end
        if not online.store.consuming[voucherId] then
            online.store.consuming[voucherId] = true
            Wallet.consumeVoucher(voucherId)
        end
    end
    Wallet.onWalletError = function(code, message, voucherId)
        warn("wallet error " .. tostring(code))
        -- A consume that failed is sent again at the voucher's next fetch.
        if type(voucherId) == "string" then online.store.consuming[voucherId] = nil end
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
            -- Coming to the store asks once more.
            online.store.failures = 0
            online.askForProviders()
        else
            storeSays("STORE_OPEN", nil)
        end
    else
        online.openChannel("")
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
