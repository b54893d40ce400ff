-- All of the game's drawing, and the layout the input shares with it.
--
-- The theme (drawBackgroundNative, drawForegroundNative), the objects with
-- their sprites and the break particles (drawGameNative), the sling's band
-- and aiming dots (drawRubberband, drawSlingScopeNative) are drawn by the
-- native side, and so are the texts (drawUITextNative) and the panels
-- (drawBoxNative). Still drawn here: the projectile while it lies in the
-- sling, the buttons, the stars and the digits.
NATIVE = {
    background = true, -- drawBackgroundNative + drawForegroundNative: the theme's layers and ground
    game = true, -- drawGameNative: objects by draw order, and the particles of the game
    sling = true, -- drawRubberband and drawSlingScopeNative
    particles = true, -- break particles (drawParticlesNative only where drawGameNative does not draw them)
    uiText = true, -- drawUITextNative: every text of the interface
}


local function screenSize()
    return g_updatedScreenWidth or screenWidth or 1136, g_updatedScreenHeight or screenHeight or 640
end
-- The online side sizes the channel's view by it.
screenPixels = screenSize

local function resetState()
    setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

-- A sprite of the level, centred on (x, y) in physics units, w by h units, turned by angle.
local function drawWorldSprite(sprite, x, y, w, h, angle)
    local s = view.scale
    local cx, cy = x * physicsToWorld - view.left, y * physicsToWorld - view.top
    local pw, ph = w * physicsToWorld, h * physicsToWorld
    -- The turn's pivot is in the sprite's own pixels, from its top-left corner.
    setRenderState(0, 0, s, s, angle or 0, pw / 2, ph / 2, 1)
    res.drawSprite(sprite, cx - pw / 2, cy - ph / 2, "TOP", "LEFT", pw, ph)
end

-- --- layout -------------------------------------------------------------------

local BUTTON_W, BUTTON_H = 192, 64

function menuButtons()
    local w, h = screenSize()
    local buttons = {}
    for i = 1, #LEVELS do
        buttons[i] = { x = w / 2 + (i - (#LEVELS + 1) / 2) * 230, y = h * 0.47, id = i }
    end
    buttons[#buttons + 1] = { x = w / 2, y = h * 0.8, id = "language" }
    buttons[#buttons + 1] = { x = w / 2 - 230, y = h * 0.8, id = "store", text = "STORE" }
    buttons[#buttons + 1] = { x = w / 2 + 230, y = h * 0.8, id = "channel", text = "CHANNEL" }
    return buttons
end

local function buttonAt(buttons, x, y)
    for _, b in ipairs(buttons) do
        local bw, bh = b.w or BUTTON_W, b.h or BUTTON_H
        if math.abs(x - b.x) <= bw / 2 and math.abs(y - b.y) <= bh / 2 then return b.id end
    end
    return nil
end

function menuButtonAt(x, y)
    return buttonAt(menuButtons(), x, y)
end

-- The store screen's buttons: back to the menu, and while the store is
-- open, buying coins and redeeming the code.
function storeButtons()
    local w, h = screenSize()
    local buttons = { { x = w / 2, y = h * 0.78, id = "back", text = "BACK" } }
    if online.storeReady() then
        buttons[#buttons + 1] = { x = w / 2 - 140, y = h * 0.15 + 300, id = "buy", text = "STORE_BUY" }
        buttons[#buttons + 1] = { x = w / 2 + 140, y = h * 0.15 + 300, id = "redeem", text = "STORE_REDEEM" }
    end
    return buttons
end

function storeButtonAt(x, y)
    return buttonAt(storeButtons(), x, y)
end

-- The level's round buttons at the top left (pause, retry) and, while
-- paused, the pause panel's three.
local ROUND = 72

function levelButtons()
    local w, h = screenSize()
    if paused then
        return {
            { x = w / 2, y = h / 2 - 30, id = "resume", text = "RESUME" },
            { x = w / 2, y = h / 2 + 50, id = "retry", text = "RETRY" },
            { x = w / 2, y = h / 2 + 130, id = "menu", text = "MENU" },
        }
    end
    local retry = { x = 140, y = 56, w = ROUND, h = ROUND, id = "retry", sprite = "button_retry" }
    if state == "result" then return { retry } end
    local buttons = { { x = 56, y = 56, w = ROUND, h = ROUND, id = "pause", sprite = "button_pause" }, retry }
    -- A hint for a rewarded video, while the level has one left.
    if state == "aim" and online and online.hintAvailable() then
        buttons[#buttons + 1] = { x = 120, y = h - 56, id = "hint", text = "HINT" }
    end
    return buttons
end

function levelButtonAt(x, y)
    return buttonAt(levelButtons(), x, y)
end

-- A text of the interface (a key of the text group) with its anchor words.
local function drawText(key, x, y, vanchor, hanchor)
    if NATIVE.uiText then
        drawUITextNative({ visible = true, group = TEXTS, text = key, font = "ui", scaleX = 1, scaleY = 1,
                           vanchor = vanchor, hanchor = hanchor }, x, y)
    else
        res.drawString(TEXTS, key, x, y, vanchor, hanchor)
    end
end

-- The nine slices of a panel; its frame lies outside the box drawn.
local PANEL = {
    topLeft = "box_tl", topMiddle = "box_t", topRight = "box_tr",
    left = "box_l", center = "box_c", right = "box_r",
    bottomLeft = "box_bl", bottomMiddle = "box_b", bottomRight = "box_br",
}
local PANEL_EDGE = 12

-- A panel covering x, y, w, h (screen pixels), frame included.
local function drawPanel(x, y, w, h)
    drawBoxNative(PANEL, x + PANEL_EDGE, y + PANEL_EDGE, w - 2 * PANEL_EDGE, h - 2 * PANEL_EDGE, "LEFT", "TOP")
    resetState()
end

-- --- pieces -------------------------------------------------------------------

-- The fork's two arms, where the band is tied (physics units): back, front.
local function slingArms()
    return { x = game.sling.x + 0.6, y = game.sling.y - 1.2 }, { x = game.sling.x - 0.6, y = game.sling.y - 1.2 }
end

local function drawBand(arm, x, y)
    local sx, sy = toScreen(arm.x, arm.y)
    local ex, ey = toScreen(x, y)
    resetState()
    drawRubberband(sx, sy, ex, ey, 5 * view.scale, "band")
end

-- The aiming dots of the pull: where the projectile would fly from (x, y).
local function drawScope(x, y)
    local vx, vy = launchVelocity(x, y)
    rubberBandPos = { x = x, y = y }
    g_sling_scope_animation = game.time * 2
    setRenderState(-view.left, -view.top, view.scale, view.scale, 0, 0, 0, 1)
    drawSlingScopeNative(vx, vy, 0)
    resetState()
end

-- The projectile in the sling: pulled back with the band and the dots, or at rest.
local function drawLoadedProjectile()
    if state ~= "aim" then return end
    local x, y
    if game.drag then x, y = game.drag.x, game.drag.y else x, y = restPosition() end
    local back, front = slingArms()
    if game.drag and NATIVE.sling then
        drawScope(x, y)
        drawBand(back, x, y)
    end
    drawWorldSprite("projectile", x, y, 1.2, 1.2, 0)
    if game.drag and NATIVE.sling then drawBand(front, x, y) end
    resetState()
end

-- A whole number from digit sprites, its right edge at x (or centred).
function drawNumber(value, x, y, centred)
    local text = tostring(math.floor(value))
    local widths, total = {}, 0
    for i = 1, #text do
        local w = res.getSpriteBounds("num_" .. string.sub(text, i, i))
        widths[i] = w
        total = total + w - 2
    end
    local left = centred and x - total / 2 or x - total
    for i = 1, #text do
        res.drawSprite("num_" .. string.sub(text, i, i), left, y, "TOP", "LEFT")
        left = left + widths[i] - 2
    end
end

local function drawStars(count, x, y)
    for i = 1, 3 do
        res.drawSprite(i <= count and "star_full" or "star_empty", x + (i - 2) * 52, y)
    end
end

local function drawHud()
    local w = screenSize()
    drawPanel(w - 310, 12, 296, 96)
    drawText("SCORE", w - 296, 22, "TOP", "LEFT")
    drawNumber(game.score, w - 26, 20)
    drawText("SHOTS", w - 296, 66, "TOP", "LEFT")
    for i = 1, game.shotsLeft do
        res.drawSprite("projectile", w - 26 - (i - 1) * 30, 80, "VCENTER", "RIGHT")
    end
    if state == "aim" and game.shots == 0 and not game.drag and not paused then
        drawText("DRAG_TO_AIM", 200, 38, "TOP", "LEFT")
    end
end

local function drawLevelButtons()
    for _, b in ipairs(levelButtons()) do
        if b.sprite then
            res.drawSprite(b.sprite, b.x, b.y, "VCENTER", "HCENTER")
        else
            res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
            drawText(b.text, b.x, b.y, "VCENTER", "HCENTER")
        end
    end
end

local function drawPaused()
    local w, h = screenSize()
    drawPanel(w / 2 - 180, h / 2 - 170, 360, 350)
    drawText("PAUSED", w / 2, h / 2 - 140, "TOP", "HCENTER")
end

-- A note to the player (saving fails, a level refused) across the top:
-- its text and, below, the text of the key with "_WHY".
local function drawNote()
    if not note then return end
    local w = screenSize()
    drawPanel(w / 2 - 360, 120, 720, 110)
    drawText(note.key, w / 2, 153, "VCENTER", "HCENTER")
    drawText(note.key .. "_WHY", w / 2, 197, "VCENTER", "HCENTER")
end

local function drawResult()
    local w, h = screenSize()
    drawPanel(w / 2 - 230, h / 2 - 150, 460, 300)
    drawText(game.stars > 0 and "LEVEL_CLEARED" or "LEVEL_FAILED", w / 2, h / 2 - 110, "TOP", "HCENTER")
    drawStars(game.stars, w / 2, h / 2 - 30)
    drawNumber(game.score, w / 2, h / 2 + 20, true)
    drawText("TAP_TO_GO_ON", w / 2, h / 2 + 100, "TOP", "HCENTER")
end

-- A screen over the theme's layers: its size, the state reset for text.
local function beginScreen()
    if NATIVE.background then
        drawBackgroundNative()
        drawForegroundNative()
    end
    resetState()
    return screenSize()
end

local function drawMenu()
    local w, h = beginScreen()
    drawText("TITLE", w / 2, h * 0.12, "TOP", "HCENTER")
    for _, b in ipairs(menuButtons()) do
        if b.id == "language" then
            res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
            drawText("LANGUAGE", b.x, b.y, "VCENTER", "HCENTER")
        elseif b.text then
            res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
            drawText(b.text, b.x, b.y, "VCENTER", "HCENTER")
        else
            local open = isUnlocked(b.id)
            res.drawSprite(open and "button" or "button_locked", b.x, b.y, "VCENTER", "HCENTER")
            drawText("LEVEL_" .. b.id, b.x, b.y, "VCENTER", "HCENTER")
            local best = bestOf(LEVELS[b.id])
            if best then
                drawStars(best.stars, b.x, b.y + 64)
                drawText("BEST", b.x - 80, b.y + 100, "TOP", "LEFT")
                drawNumber(best.score, b.x + 90, b.y + 96)
            end
        end
    end
end

-- The store: its coins and what it sells, or why it sells nothing now.
local function drawStore()
    local w, h = beginScreen()
    drawPanel(w / 2 - 300, h * 0.15, 600, h * 0.55)
    drawText("STORE", w / 2, h * 0.15 + 30, "TOP", "HCENTER")
    drawText("COINS", w / 2 - 250, h * 0.15 + 100, "TOP", "LEFT")
    drawNumber(settings.coins or 0, w / 2 + 250, h * 0.15 + 98)
    -- What the store says now: open, busy, or why it refused.
    local store = online.store
    if store.message then drawText(store.message, w / 2, h * 0.15 + 190, "TOP", "HCENTER") end
    if store.detail then drawText(store.detail, w / 2, h * 0.15 + 240, "TOP", "HCENTER") end
    for _, b in ipairs(storeButtons()) do
        res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
        drawText(b.text, b.x, b.y, "VCENTER", "HCENTER")
    end
end

-- The video channel while it is open, in the menu's place (it covers the
-- whole screen): its page's title, and the video playing with its time in
-- seconds. Page texts are drawn as they are (no text group). False when it
-- is not open.
local function drawChannelScreen()
    local screen = online and online.channelScreen and online.channelScreen()
    if not screen then return false end
    local w, h = beginScreen()
    local top = h * 0.15
    drawPanel(w / 2 - 320, top, 640, h * 0.6)
    drawText("CHANNEL", w / 2, top + 30, "TOP", "HCENTER")
    res.drawString("", screen.title or "", w / 2, top + 110, "TOP", "HCENTER")
    if screen.video then
        res.drawString("", screen.video, w / 2, top + 180, "TOP", "HCENTER")
        drawNumber(screen.seconds or 0, w / 2, top + 250, true)
    end
    return true
end

-- The whole frame, back to front. A switch of NATIVE that is off leaves
-- its part out.
function drawFrame()
    resetState()
    if state == "store" then
        drawStore()
        drawNote()
        return
    end
    if state == "menu" or not game then
        if not drawChannelScreen() then drawMenu() end
        drawNote()
        return
    end
    if NATIVE.background then drawBackgroundNative() end
    if NATIVE.game then drawGameNative() end
    -- drawGameNative ends with the particles of the game.
    if NATIVE.particles and not NATIVE.game then drawParticlesNative() end
    resetState()
    if NATIVE.background then drawForegroundNative() end
    drawLoadedProjectile()
    resetState()
    drawHud()
    if state == "result" then drawResult() end
    if paused then drawPaused() end
    drawLevelButtons()
    drawNote()
end
