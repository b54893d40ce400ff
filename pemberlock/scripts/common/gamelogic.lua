-- The game's rules: start-up, the menu, the levels, the shot with the sling,
-- damage and score, stars and high scores, and the hooks the native side calls.
_G.setmetatable(this, { __index = _G })

objects.world = {}
objects.joints = {}
deadBlocks = {}
-- Joints the native side asked to break (destroyJointDeferred), broken after the step.
jointsToBreak = {}
physicsToWorld = 20
g_safeToQuit = true
zoomLevel = 1
frames = 0

-- The level names, in order; level N opens once level N - 1 has a star.
LEVELS = { "level1", "level2", "level3", "level4" }
TEXTS = "texts"
-- How long a note to the player stays on screen (seconds).
NOTE_SECONDS = 5

-- What the player sees: "menu", "aim" (projectile on the sling), "flight",
-- "result" (level over).
state = "menu"
game = nil

-- Status lines go below the terminal's default level (--verbose shows
-- them); warnings are for what went wrong.
local function log(text)
    printInfo("game: " .. text)
end

local function warn(text)
    printWarning("game: " .. text)
end

-- The other script modules share this environment.
local function loadModule(name)
    loadLuaFile(commonScriptPath .. "/" .. name .. ".lua", "")
end

-- --- saving ---------------------------------------------------------------------

-- Saved tables that could not be written wait here (file name -> variable)
-- and go again at every later save point; the player is told once per
-- spell in which saving fails, on screen and in the log.
pendingSaves = {}
savingFails = false
-- { key = text key, left = seconds } while a note shows.
note = nil

-- The screen a state belongs to: a level's states are one screen.
local function screenOf(s)
    if s == "aim" or s == "flight" or s == "result" then return "level" end
    return s
end

-- A note is about the screen it comes up on, and goes when the player
-- leaves it; one about the whole game (everywhere) stays its time.
function showNote(key, everywhere)
    note = { key = key, left = NOTE_SECONDS, screen = not everywhere and screenOf(state) or nil }
end

-- A save point: this table and every one still waiting.
function saveTable(file, variable)
    pendingSaves[file] = variable
    local names = {}
    for name in pairs(pendingSaves) do names[#names + 1] = name end
    table.sort(names)
    local failure
    for _, name in ipairs(names) do
        local ok, err = pcall(saveLuaFile, name, pendingSaves[name], true)
        if ok then
            pendingSaves[name] = nil
        else
            failure = failure or tostring(err)
        end
    end
    if failure and not savingFails then
        savingFails = true
        warn("cannot save (the game goes on, and saves once it can): " .. failure)
        showNote("CANNOT_SAVE", true)
    elseif not failure and savingFails then
        savingFails = false
        log("saved again")
    end
    return failure == nil
end

-- A save point for what still waits only (the end of a level, the menu).
function retryPendingSaves()
    local file, variable = next(pendingSaves)
    if file then saveTable(file, variable) end
end

-- --- what the saved tables read back as ------------------------------------------

local function isNumber(v)
    return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

local function isCount(v)
    return isNumber(v) and v >= 0 and v == math.floor(v)
end

-- --- coins ------------------------------------------------------------------------

-- Coins come only with the vouchers that give them: settings.vouchers
-- (voucher id -> the coins it gave; true in saves of older versions: a
-- pack) is what the player has, and settings.coins is always their sum,
-- worked out again whenever the vouchers change, so the two never disagree.
COINS_PER_PACK = 100
-- No voucher of ours gives more; no player holds more vouchers than this.
MAX_VOUCHER_COINS = 100000
MAX_VOUCHERS = 10000

function isVoucherId(id)
    return type(id) == "string" and id ~= "" and #id <= 200
end

function isVoucherCoins(coins)
    return isCount(coins) and coins > 0 and coins <= MAX_VOUCHER_COINS
end

-- The coins a credited voucher gave.
function voucherCoins(credited)
    if credited == true then return COINS_PER_PACK end
    return credited
end

local function isCredited(id, credited)
    return isVoucherId(id) and (credited == true or isVoucherCoins(credited))
end

function countVouchers(vouchers)
    local n = 0
    for _ in pairs(vouchers or {}) do n = n + 1 end
    return n
end

-- settings.coins from settings.vouchers.
function updateCoins()
    local sum = 0
    for _, credited in pairs(settings.vouchers or {}) do sum = sum + voucherCoins(credited) end
    settings.coins = sum
    return sum
end

-- A voucher credited: its coins go in with it. False when it was already.
function creditVoucher(id, coins)
    settings.vouchers = settings.vouchers or {}
    if settings.vouchers[id] then return false end
    settings.vouchers[id] = coins
    updateCoins()
    return true
end

-- Drops the entries of a voucher table that are not vouchers; true when
-- there were any.
local function dropBadVouchers(vouchers)
    local bad = {}
    for id, credited in pairs(vouchers) do
        if not isCredited(id, credited) then bad[#bad + 1] = id end
    end
    for _, id in ipairs(bad) do vouchers[id] = nil end
    return #bad > 0
end

-- The fields of "settings" this game writes, each with its check.
local SETTINGS = {
    launches = isCount,
    playtime = function(v) return isNumber(v) and v >= 0 end,
    audioEnabled = function(v) return type(v) == "boolean" end,
    language = function(v) return v == "en" or v == "de" end,
    volume = function(v) return isNumber(v) and v >= 0 and v <= 1 end,
    -- The age the age gate answered, in whole years.
    age = function(v) return isCount(v) and v < 200 end,
    -- coins and vouchers: see "coins" above; checked together, entry by entry.
    -- The account the vouchers belong to, and the vouchers of the other
    -- accounts signed in on this device (profile id -> vouchers).
    vouchersOwner = function(v) return type(v) == "string" and v ~= "" end,
    otherWallets = function(v) return type(v) == "table" end,
    -- Achievement id -> "earned" or "unlocked" (gamecenter.lua).
    achievements = function(v)
        if type(v) ~= "table" then return false end
        for id, state in pairs(v) do
            if type(id) ~= "string" or (state ~= "earned" and state ~= "unlocked") then return false end
        end
        return true
    end,
}

-- No level gives a score near this: a record above it is not one of ours
-- (and the total of them all stays a whole number Game Center takes).
MAX_SCORE = 1e9

local function isRecord(v)
    return type(v) == "table" and isCount(v.score) and v.score <= MAX_SCORE and isCount(v.stars) and v.stars <= 3
end
-- The cloud copy is checked by the same rules as the saved tables.
isScoreRecord = isRecord
settingChecks = SETTINGS

-- A saved table that reads back with values of the wrong type (or NaN,
-- infinities) is treated as one that does not read at all: the bad values
-- go (the defaults take their place), the file is marked in "nuked", so
-- its next save sets it aside as NAME.corrupt first, and the log says which
-- fields (never their values).
local function refuse(file, bad)
    table.sort(bad)
    warn(file .. " read back with bad values (" .. table.concat(bad, " ") .. "); the defaults are used")
    nuked[file] = true
end

-- The coins and the vouchers read back: a bad voucher entry goes alone (the
-- cloud's copy gives it back, with its coins), and the coins are the sum of
-- the vouchers that stay, whatever the file said.
local function checkCoins(bad)
    if settings.vouchers ~= nil and type(settings.vouchers) ~= "table" then
        settings.vouchers = nil
        bad[#bad + 1] = "vouchers"
    elseif settings.vouchers and dropBadVouchers(settings.vouchers) then
        bad[#bad + 1] = "vouchers"
    end
    if type(settings.otherWallets) == "table" then
        local wrong = false
        for owner, vouchers in pairs(settings.otherWallets) do
            if not isVoucherId(owner) or type(vouchers) ~= "table" then
                settings.otherWallets[owner] = nil
                wrong = true
            elseif dropBadVouchers(vouchers) then
                wrong = true
            end
        end
        if wrong then bad[#bad + 1] = "otherWallets" end
    end
    local saved = settings.coins
    updateCoins()
    if saved ~= nil and saved ~= settings.coins then bad[#bad + 1] = "coins" end
    if settings.coins == 0 and saved == nil then settings.coins = nil end
end

function checkSavedTables()
    local bad = {}
    for key, check in pairs(SETTINGS) do
        if settings[key] ~= nil and not check(settings[key]) then
            settings[key] = nil
            bad[#bad + 1] = key
        end
    end
    checkCoins(bad)
    if #bad > 0 then refuse("settings.lua", bad) end
    bad = {}
    local names = {}
    for name in pairs(highscores) do names[#names + 1] = name end
    for _, name in ipairs(names) do
        if type(name) ~= "string" or not isRecord(highscores[name]) then
            highscores[name] = nil
            bad[#bad + 1] = tostring(name)
        end
    end
    if #bad > 0 then
        refuse("highscores.lua", bad)
        saveTable("highscores.lua", "highscores")
    end
end

function updateValues()
    checkSavedTables()
    settings.launches = (settings.launches or 0) + 1
    settings.playtime = settings.playtime or 0
    settings.audioEnabled = settings.audioEnabled ~= false
    saveTable("settings.lua", "settings")
end

local function chooseLanguage()
    if settings.language == "en" or settings.language == "de" then return settings.language end
    local ok, locale = pcall(getCurrentLocale)
    if ok and type(locale) == "string" and string.sub(locale, 1, 2) == "de" then return "de" end
    return "en"
end

function setLanguage(language)
    settings.language = language
    res.loadLocale(TEXTS, language)
    res.useLocale(language)
    -- The cloud's views (login, age gate, ads, sharing) follow the game.
    if type(setCloudViewsLanguage) == "function" then setCloudViewsLanguage(language) end
    saveTable("settings.lua", "settings")
end

function createStartUpAssets()
    loadModule("draw")
    loadModule("levels")
    loadModule("online")
    loadModule("gamecenter")
    setBGColor(150, 200, 240)
    res.createSpriteSheet("images/game.dat")
    res.createBitmapFont("fonts/ui.dat")
    res.useFont("ui")
    res.createTextGroupSet("localization/texts.dat")
    setLanguage(chooseLanguage())
    -- Saved data that was there and did not read: the player hears of it
    -- (the native side set it aside, or keeps it from being saved over).
    local unreadable = {}
    for name in pairs(type(unreadableSaves) == "table" and unreadableSaves or {}) do
        unreadable[#unreadable + 1] = tostring(name)
    end
    if #unreadable > 0 then
        table.sort(unreadable)
        warn("saved data not read: " .. table.concat(unreadable, " "))
        showNote("SAVE_UNREADABLE")
    end
    -- The menu shows the theme of the levels.
    setView()
    applyTheme("meadow")
    -- Without an audio device the game plays silently.
    sounds = pcall(function()
        res.createAudio("audio/launch.wav", "launch", false)
        res.createAudio("audio/hit.wav", "hit", false)
        res.createAudio("audio/break.wav", "break", false)
    end)
    for _, name in ipairs(LEVELS) do
        local best = highscores[name]
        if type(best) == "table" then
            log("best " .. name .. " = " .. tostring(best.score) .. " stars " .. tostring(best.stars))
        end
    end
end

function playSound(id)
    if sounds then pcall(res.playAudio, id) end
end

-- Stars for a score: how many of the level's limits it reaches.
function starsFor(name, score)
    local limits = (starTable and starTable[name]) or (starTable and starTable.default) or { 1000, 5000, 10000 }
    local stars = 0
    for i = 1, 3 do
        if score >= limits[i] then stars = i end
    end
    return stars
end

function isUnlocked(index)
    if index == 1 then return true end
    local before = highscores[LEVELS[index - 1]]
    return type(before) == "table" and (before.stars or 0) > 0
end

-- The best record of a level, or nil.
function bestOf(name)
    local best = highscores[name]
    if type(best) == "table" then return best end
    return nil
end

-- --- the level ----------------------------------------------------------------

function startLevel(index)
    local name = LEVELS[index]
    paused = false
    restCamera()
    game = {
        index = index,
        name = name,
        score = 0,
        shotsLeft = 3,
        shots = 0,
        positions = {},
        trail = {},
        restTimer = 0,
        time = 0,
        flightTime = 0,
        projectile = nil,
        drag = nil,
        resultShown = false,
    }
    local level = readLevel(name)
    local built, why = false, "its file does not read"
    if level then
        local ok, result, reason = pcall(buildLevel, name, level)
        if not ok then
            why = tostring(result)
        elseif not result then
            why = reason
        else
            built = true
        end
    end
    if not built then
        -- The level is refused whole: back to the menu, nothing of it left.
        warn("level " .. name .. " refused: " .. tostring(why))
        setPhysicsEnabled(false)
        clearLevel()
        state = "menu"
        game = nil
        showNote("LEVEL_REFUSED")
        return
    end
    game.shotsLeft = levelValues.shots
    game.sling = levelValues.sling
    -- The sling's fork stands in the level as an object that touches
    -- nothing; as collider type 4 it is what the shots' trails are drawn
    -- under, also once the projectile is gone.
    createBox("sling_fork", "sling", game.sling.x, game.sling.y + 0.9, 2.0, 5.0, 0, 0, 0, false, false, -10)
    setColliderType("sling_fork", 4)
    game.blocksLeft = countBlocks()
    timeSinceLevelStart = 0
    resetTimer()
    state = "aim"
    log("level " .. name .. " started with " .. game.blocksLeft .. " blocks and " .. game.shotsLeft .. " shots")
    online.levelStarted()
end

function countBlocks()
    local n = 0
    for _, t in pairs(objects.world) do
        if type(t) == "table" and t.materialName then n = n + 1 end
    end
    return n
end

-- Screen pixels to physics units and back, with the level's view.
function toPhysics(sx, sy)
    return (sx / view.scale + view.left) / physicsToWorld, (sy / view.scale + view.top) / physicsToWorld
end

function toScreen(px, py)
    return (px * physicsToWorld - view.left) * view.scale, (py * physicsToWorld - view.top) * view.scale
end

-- The projectile rests at the top of the sling's fork.
function restPosition()
    return game.sling.x, game.sling.y - 0.4
end

local MAX_PULL = 3.0
local LAUNCH_FACTOR = 8.5

-- The speed a release at (px, py) gives the projectile (physics units per second).
function launchVelocity(px, py)
    local rx, ry = restPosition()
    return (rx - px) * LAUNCH_FACTOR, (ry - py) * LAUNCH_FACTOR
end

-- The pull from the rest position, at most MAX_PULL long.
function pullPosition(px, py)
    local rx, ry = restPosition()
    local dx, dy = px - rx, py - ry
    local len = math.sqrt(dx * dx + dy * dy)
    if len > MAX_PULL then
        dx, dy = dx * MAX_PULL / len, dy * MAX_PULL / len
    end
    return rx + dx, ry + dy
end

function launch(px, py)
    game.shots = game.shots + 1
    game.shotsLeft = game.shotsLeft - 1
    local name = "ball" .. game.shots
    -- Collider type 3: the projectile, drawn above the shots' trajectories.
    createCircle(name, "ball", px, py, 0.6, 5, 0.6, 0.3, true, 5)
    setColliderType(name, 3)
    local t = objects.world[name]
    t.damageFactors = "ball"
    t.projectile = true
    local vx, vy = launchVelocity(px, py)
    setVelocity(name, vx, vy)
    flyingProjectile = t
    currentProjectileName = name
    startNewTrajectory()
    game.projectile = name
    game.positions[name] = { x = px, y = py, angle = 0 }
    game.trail = {}
    game.flightTime = 0
    game.restTimer = 0
    game.projectileLeft = false
    game.damage = 0
    state = "flight"
    playSound("launch")
    earnAchievement("firstShot")
    log(string.format("launch %s speed %.3f", name, math.sqrt(vx * vx + vy * vy)))
end

-- The shot is over once the world rests (or the projectile left the level,
-- or it flew too long).
function endShot()
    if game.projectile and findObject(game.projectile) then
        removeObject(game.projectile)
        objects.world[game.projectile] = nil
    end
    game.positions[game.projectile or ""] = nil
    local why = game.projectileLeft and "projectile left the level" or "world at rest"
    log(string.format("shot %d over after %.2f s, %s, score %d", game.shots, game.flightTime, why, game.score))
    local holding = jointNames()
    if #holding > 0 then log("joints holding: " .. table.concat(holding, " ")) end
    game.projectile = nil
    flyingProjectile = nil
    if game.blocksLeft == 0 or game.shotsLeft <= 0 then
        finishLevel()
    else
        state = "aim"
    end
end

function findObject(name)
    return type(objects.world[name]) == "table"
end

function finishLevel()
    local bonus = game.blocksLeft == 0 and game.shotsLeft * 1000 or 0
    game.score = game.score + bonus
    game.stars = starsFor(game.name, game.score)
    local best = bestOf(game.name)
    game.newBest = best == nil or game.score > best.score
    if game.newBest then
        highscores[game.name] = { score = game.score, stars = game.stars }
        if saveTable("highscores.lua", "highscores") then
            log("saved highscores " .. game.name .. " = " .. game.score)
        end
    else
        retryPendingSaves()
    end
    log(string.format("level %s over: score %d stars %d", game.name, game.score, game.stars))
    state = "result"
    online.levelFinished(game.newBest)
    earnLevelAchievements()
end

function leaveLevel()
    setPhysicsEnabled(false)
    clearLevel()
    game = nil
    paused = false
    state = "menu"
    restCamera()
    retryPendingSaves()
end

-- Pausing holds the world and the level's clocks; the pause panel resumes,
-- retries or leaves.
paused = false

function pauseLevel()
    if not game or paused then return end
    paused = true
    game.drag = nil
    setPhysicsEnabled(false)
    log("paused " .. game.name)
end

function resumeLevel()
    if not game or not paused then return end
    paused = false
    setPhysicsEnabled(true)
    log("resumed " .. game.name)
end

function retryLevel()
    if not game then return end
    local index = game.index
    log("retry " .. game.name)
    setPhysicsEnabled(false)
    clearLevel()
    startLevel(index)
end

-- --- input --------------------------------------------------------------------

-- The first touch of this frame, or nil.
local function currentTouch()
    if type(touches) ~= "table" then return nil end
    local best, bestId
    for id, t in pairs(touches) do
        if type(t) == "table" and (bestId == nil or tostring(id) < bestId) then
            best, bestId = t, tostring(id)
        end
    end
    return best
end

local wasDown = false

-- One "press", "hold" or "release" a frame, with the touch's position.
local function touchPhase()
    local t = currentTouch()
    local phase
    if t and not wasDown then phase = "press"
    elseif t then phase = "hold"
    elseif wasDown then phase = "release" end
    wasDown = t ~= nil
    if t then lastTouch = { x = t.x, y = t.y } end
    return phase, lastTouch
end

local function handleInput()
    local phase, at = touchPhase()
    if not phase then return end
    -- The age gate lies over the screen: its touches are its own.
    if online.ageGateOpen then return end
    -- The level's own buttons (pause, retry; the pause panel's) come first,
    -- unless the sling is being pulled.
    if game and state ~= "menu" and not game.drag then
        local hit = levelButtonAt(at.x, at.y)
        if hit then
            if phase == "release" then
                if hit == "pause" then pauseLevel()
                elseif hit == "resume" then resumeLevel()
                elseif hit == "retry" then retryLevel()
                elseif hit == "hint" then online.showHintVideo()
                elseif hit == "menu" then leaveLevel() end
            end
            return
        end
        if paused then return end
    end
    if state == "menu" and online.channelScreen() then
        -- The channel's screen covers the menu: a tap closes it.
        if phase == "release" then online.closeChannel() end
    elseif state == "menu" and online.shelfHasInput() then
        -- The shelf's panel is out: its touches are its own.
    elseif state == "menu" then
        if phase == "release" then
            local hit = menuButtonAt(at.x, at.y)
            if hit == "language" then
                setLanguage(settings.language == "de" and "en" or "de")
                online.saveToCloud()
            elseif hit == "leaderboard" then
                online.showLeaderboard()
            elseif hit == "store" or hit == "channel" or hit == "account" then
                online.openFromMenu(hit)
            elseif hit and isUnlocked(hit) then
                startLevel(hit)
            end
        end
    elseif state == "aim" then
        -- The projectile the sling holds next (the aiming dots read it).
        currentProjectileName = "ball" .. (game.shots + 1)
        local px, py = toPhysics(at.x, at.y)
        local rx, ry = restPosition()
        if phase == "press" then
            if (px - rx) ^ 2 + (py - ry) ^ 2 < 2.5 ^ 2 then game.drag = { x = rx, y = ry } end
        elseif phase == "hold" and game.drag then
            game.drag.x, game.drag.y = pullPosition(px, py)
        elseif phase == "release" and game.drag then
            local dx, dy = game.drag.x - rx, game.drag.y - ry
            local pulled = game.drag
            game.drag = nil
            if dx * dx + dy * dy > 0.25 then launch(pulled.x, pulled.y) end
        end
    elseif state == "result" then
        if phase == "release" then leaveLevel() end
    elseif state == "account" then
        if phase == "release" then
            local hit = accountButtonAt(at.x, at.y)
            if hit == "back" then
                state = "menu"
            elseif hit == "signin" or hit == "register" then
                online.openLoginScreens(hit)
            elseif hit == "facebook" then
                online.connectFacebook()
            elseif hit == "achievements" then
                openAchievements()
            end
        end
    elseif state == "store" then
        if phase == "release" then
            local hit = storeButtonAt(at.x, at.y)
            if hit == "back" then
                state = "menu"
            elseif hit == "buy" then
                online.buyCoins()
            elseif hit == "redeem" then
                online.redeemCode(STORE_CODE)
            end
        end
    end
end

-- --- the frame ----------------------------------------------------------------

function update(dt)
    frames = frames + 1
    if frames == 1 then online.start() end
    online.tick(dt)
    online.ageGateTick()
    achievementsTick(dt)
    online.shelfTick(dt, state == "menu" and not online.channelScreen() and not online.ageGateOpen)
    if note then
        note.left = note.left - dt
        if note.left <= 0 then note = nil end
    end
    handleInput()
    if note and note.screen and note.screen ~= screenOf(state) then note = nil end
    if game and not paused and (state == "aim" or state == "flight" or state == "result") then
        game.time = game.time + dt
        timeSinceLevelStart = game.time
    end
    if state == "flight" and not paused then
        game.flightTime = game.flightTime + dt
        local p = game.projectile and game.positions[game.projectile]
        if p then
            local last = game.trail[#game.trail]
            if not last or (p.x - last.x) ^ 2 + (p.y - last.y) ^ 2 > 1.0 then
                -- Counted for the log only: the native side records and draws the dots.
                game.trail[#game.trail + 1] = { x = p.x, y = p.y }
                if #game.trail % 5 == 0 then log("trail " .. #game.trail .. " points") end
            end
        end
        if not hasMovingObjects then
            game.restTimer = game.restTimer + dt
        else
            game.restTimer = 0
        end
        if game.restTimer > 0.5 or game.projectileLeft or game.flightTime > 15 then endShot() end
    end
    if game then updateBlockLooks() end
    if not paused then updateCamera(dt) end
    drawFrame()
end

-- --- physics hooks ------------------------------------------------------------

function applyForcesAtPhysicsStep()
end

function updatePhysicsStep(step)
end

function clearLuaForceFunctions()
end

function updateObjectProperties(name, x, y, vx, vy, angle, sleeping, outOfBounds)
    if not game then return end
    local p = game.positions[name]
    if not p then
        p = {}
        game.positions[name] = p
    end
    p.x, p.y, p.angle = x, y, angle
    if outOfBounds and name == game.projectile and state == "flight" then game.projectileLeft = true end
end

function projectileCollision(projectile, other, impact, damage, nx, ny, px, py)
    if not game then return end
    log(string.format("projectileCollision %s %s impact %.3f damage %d", projectile, other, impact, damage))
    if damage > 0 then
        game.score = game.score + 10 * damage
        game.damage = (game.damage or 0) + damage
        playSound("hit")
    end
end

function blockCollision(a, b, impact, total, nx, ny)
    if game and state == "flight" and total > 0 then
        game.score = game.score + math.floor(10 * total)
    end
end

-- The collision rules ask for it when a hit is harder than a breakable
-- joint's breakForce, from within the physics step: the joint goes after it.
function destroyJointDeferred(name)
    jointsToBreak[name] = true
end

local function breakJoints()
    local names = {}
    for name in pairs(jointsToBreak) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do
        jointsToBreak[name] = nil
        local j = objects.joints[name]
        if type(j) == "table" then
            destroyJoint(name)
            local p = game.positions[j.end1]
            if p then burst("break_dust", p.x, p.y, 0.6, 0.6, 0) end
            game.score = game.score + 200
            playSound("break")
            log("joint " .. name .. " broke, score " .. game.score)
        end
    end
end

-- Blocks the damage rule destroyed leave the world after the step.
function removeBlocks()
    if not game then return end
    breakJoints()
    local names = {}
    for name, t in pairs(deadBlocks) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do
        local t = deadBlocks[name]
        deadBlocks[name] = nil
        local material = blockTable.materials[t.materialName or ""]
        if findObject(name) then
            local p = game.positions[name]
            local w, h = t.width or 1, t.height or 1
            if p then
                burst("break_" .. (t.materialName or "wood"), p.x, p.y, w, h, p.angle)
                burst("break_dust", p.x, p.y, w, h, p.angle)
            end
            removeObject(name)
            objects.world[name] = nil
            game.positions[name] = nil
            game.blocksLeft = game.blocksLeft - 1
            game.score = game.score + (material and material.points or 100)
            playSound("break")
            log("block " .. name .. " removed, score " .. game.score)
        end
    end
end

-- A portal's teleporter removes an object that went round and round.
function onObjectRemoved(name)
    if not game then return end
    objects.world[name] = nil
    game.positions[name] = nil
    if name == game.projectile then game.projectileLeft = true end
    log("object " .. name .. " removed by a portal")
end

-- --- portals, bubbles, water ------------------------------------------------------

function projectileTravellingThroughPortal(name)
    if game then log("portal takes " .. name) end
end

function objectExitingThroughPortal(name)
    if game then log("portal lets out " .. name) end
end

function objectTeleportationAborted(name)
    if game then log("portal gave back " .. name) end
end

-- No level of ours has bubbles or water yet; the hooks are here all the same.
function trappedInBubble(projectileTable)
end

function playWaterSplash(isProjectile)
end

-- Drawn between the draw orders when a level asks for extra drawing.
function drawZOrdered(order)
end

-- --- events the native side sends ---------------------------------------------

-- The game losing the foreground pauses a level in play.
function gamePaused()
    if game and (state == "aim" or state == "flight") then pauseLevel() end
end

function gameResumed()
end

-- The online services' events go to their handlers (online.lua); an event
-- without one is logged once.
unhandledEvents = {}

function notifyEventManager(eventName, details)
    local handler = onlineHandlers and onlineHandlers[eventName]
    if handler then
        handler(type(details) == "table" and details or {})
    elseif not unhandledEvents[eventName] then
        unhandledEvents[eventName] = true
        warn("no handler for " .. tostring(eventName))
    end
end

function nativecallback_urlResponse(url, response)
end

function latestVersionNumberReceived(latest, current)
end

function updateAvailable(available)
end

-- The server's clock is online.lua's, once it is loaded.
function onServerTimeFetched(ok)
    if online then online.serverTimeFetched(ok) end
end

-- Game Center (a local simulation on this platform) signs the player in
-- as the game starts; online.lua posts the total score.
function enableGameCenter()
    log("game center player " .. tostring(type(gameCenter) == "table" and gameCenter.localPlayerAlias))
end

function disableGameCenter()
    log("game center not available")
end

function hideLoadingInitGameCenter()
end

function hideLoadingLeaderboards()
end

function hideLoadingAchievements()
end

function postTotalHighScores()
end

-- showAchievementPopUp and the achievements are gamecenter.lua's.

function setIndicatorPositions()
end

-- Asset profiles of the dynamic asset handler (the platform's profiles
-- choose one per group): one profile, no load lists.
_G.platform = _G.platform or {}
_G.platform.Profiles = _G.platform.Profiles or {}
_G.platform.Profiles.selectAssetProfile = _G.platform.Profiles.selectAssetProfile or function(group)
    return "default"
end

function loadLoadList(profile)
    loadlist = loadlist or {}
    loadlist[profile] = loadlist[profile] or {}
end

function calculatePlaytime()
    settings.playtime = (settings.playtime or 0) + getGameTimer()
    saveTable("settings.lua", "settings")
end
