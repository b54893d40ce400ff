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

-- A row of count buttons across the screen's middle: 230 pixels apart
-- where the screen is wide enough, closer (and the buttons narrower) on a
-- narrower one, the row a margin inside its edges. The step, and the
-- buttons' width when it is not their own.
local ROW_STEP, ROW_MARGIN, ROW_GAP = 230, 12, 10
local function menuRow(count)
    local w = screenSize()
    local step = math.min(ROW_STEP, (w - 2 * ROW_MARGIN - BUTTON_W) / math.max(1, count - 1))
    local width = step - ROW_GAP < BUTTON_W and math.max(BUTTON_W / 2, step - ROW_GAP) or nil
    return step, width
end

function menuButtons()
    local w, h = screenSize()
    local buttons = {}
    local step, width = menuRow(#LEVELS)
    for i = 1, #LEVELS do
        buttons[i] = { x = w / 2 + (i - (#LEVELS + 1) / 2) * step, y = h * 0.47, id = i, w = width, step = step }
    end
    -- The lower row, left to right: leaderboard, store, language, channel, account.
    step, width = menuRow(5)
    local function lower(place, id, text)
        buttons[#buttons + 1] = { x = w / 2 + place * step, y = h * 0.8, id = id, text = text, w = width }
    end
    lower(0, "language")
    lower(-1, "store", "STORE")
    lower(1, "channel", "CHANNEL")
    lower(2, "account", "ACCOUNT")
    lower(-2, "leaderboard", "LEADERBOARD")
    return buttons
end

-- A menu button's sprite, at its own size or as wide as its row lets it be.
local function drawMenuButton(b, sprite)
    if b.w then
        res.drawSprite(sprite, b.x - b.w / 2, b.y - BUTTON_H / 2, "TOP", "LEFT", b.w, BUTTON_H)
    else
        res.drawSprite(sprite, b.x, b.y, "VCENTER", "HCENTER")
    end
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
-- open, buying coins and redeeming the code, their middles this far below
-- the panel's top, the pack's price under the buy button, inside the panel.
local STORE_BUTTONS = 270
local STORE_PRICE = STORE_BUTTONS + BUTTON_H / 2 + 6
-- What the store says, from this far below the panel's top down to the buttons.
local STORE_MESSAGE = 150
function storeButtons()
    local w, h = screenSize()
    local buttons = { { x = w / 2, y = h * 0.78, id = "back", text = "BACK" } }
    if online.storeReady() then
        buttons[#buttons + 1] = { x = w / 2 - 140, y = h * 0.15 + STORE_BUTTONS, id = "buy", text = "STORE_BUY" }
        buttons[#buttons + 1] = { x = w / 2 + 140, y = h * 0.15 + STORE_BUTTONS, id = "redeem", text = "STORE_REDEEM" }
    end
    return buttons
end

-- The account screen's buttons: the login screens, the social network,
-- back and, while Game Center is enabled, its achievements beside it.
function accountButtons()
    local w, h = screenSize()
    local top = h * 0.15
    local buttons = { { x = w / 2, y = h * 0.78, id = "back", text = "BACK" } }
    if gameCenterEnabled then
        buttons[#buttons + 1] = { x = w / 2 + 230, y = h * 0.78, id = "achievements", text = "ACHIEVEMENTS" }
    end
    if online.accountAvailable() then
        buttons[#buttons + 1] = { x = w / 2 - 210, y = top + 260, id = "signin", text = "ACCOUNT_SIGN_IN" }
        -- A player signed in to an account has one already: no registration.
        if not online.loggedIn or online.guest then
            buttons[#buttons + 1] = { x = w / 2, y = top + 260, id = "register",
                                      text = online.guest and "ACCOUNT_UPGRADE" or "ACCOUNT_REGISTER" }
        end
        buttons[#buttons + 1] = { x = w / 2 + 210, y = top + 260, id = "facebook", text = "ACCOUNT_FACEBOOK" }
    end
    return buttons
end

function accountButtonAt(x, y)
    return buttonAt(accountButtons(), x, y)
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

-- The width in pixels of a text of the interface in the current language,
-- as its font lays it out. group "" takes the key as the text itself (a
-- price, an e-mail, a page's title).
function textWidth(key, group)
    res.useFont("ui")
    return res.getStringWidth(res.getString(group or TEXTS, key))
end

-- The height of a line of the interface's font (its ascent and descent).
local function lineHeight()
    res.useFont("ui")
    return res.getFontHeight()
end

-- A text wider than its room is drawn narrower, down to this scale; one
-- still too wide there breaks into lines at that scale (a single word is
-- narrowed further instead).
local TEXT_FLOOR = 0.7

local function drawLine(group, key, x, y, vanchor, hanchor, scale)
    if NATIVE.uiText then
        drawUITextNative({ visible = true, group = group, text = key, font = "ui", scaleX = scale, scaleY = scale,
                           vanchor = vanchor, hanchor = hanchor }, x, y)
    else
        res.drawString(group, key, x, y, vanchor, hanchor)
    end
    -- A narrowed text leaves its scale in the render state.
    if scale ~= 1 then resetState() end
end

-- The lines of a text broken to width at the floor's scale, at most
-- maxLines of them: the last one kept ends in "..." when some are left out.
local function brokenLines(group, key, width, maxLines)
    clipText(group, key, width)
    local lines = {}
    for i, line in ipairs(clippedText.lines) do lines[i] = line end
    if maxLines and #lines > maxLines then
        for i = #lines, maxLines + 1, -1 do lines[i] = nil end
        local last = lines[maxLines]
        -- Words off its end until the mark fits (a single word stays).
        while textWidth(last .. "...", "") > width and string.find(last, " [^ ]*$") do
            last = string.gsub(last, " [^ ]*$", "")
        end
        lines[maxLines] = last .. "..."
    end
    return lines
end

-- A text of the interface (a key of the text group, or with group "" the
-- text itself) with its anchor words; with maxWidth, one wider than that
-- (a longer language) is drawn narrower to fit, or in lines (maxLines at
-- most, 3 unless given), rather than running into what lies beside it.
-- Answers the height it took.
local function drawText(key, x, y, vanchor, hanchor, maxWidth, group, maxLines)
    group = group or TEXTS
    local scale = 1
    if maxWidth then
        local width = textWidth(key, group)
        if width > maxWidth then scale = maxWidth / width end
    end
    -- One word is never broken: it is narrowed as far as its room needs.
    if scale >= TEXT_FLOOR or not string.find(res.getString(group, key), " ") then
        drawLine(group, key, x, y, vanchor, hanchor, scale)
        return lineHeight() * scale
    end
    -- The lines stand where the one line would have: its anchor is the block's.
    local room = maxWidth / TEXT_FLOOR
    local lines = brokenLines(group, key, room, maxLines or 3)
    local step = lineHeight() * TEXT_FLOOR
    local top = y
    if vanchor == "VCENTER" then top = y - step * #lines / 2 elseif vanchor == "BOTTOM" then top = y - step * #lines end
    for i, line in ipairs(lines) do
        -- A word longer than the room is narrowed further, alone on its line.
        local width = textWidth(line, "")
        local scale = width > room and TEXT_FLOOR * room / width or TEXT_FLOOR
        drawLine("", line, x, top + (i - 1) * step, "TOP", hanchor, scale)
    end
    return step * #lines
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

-- The room a panel w wide leaves its texts.
local function textRoom(w)
    return w - 2 * PANEL_EDGE - 32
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

-- The digit sprites' widths of a whole number, and its width as drawn:
-- each digit overlaps the one before by 2 pixels, the last is drawn whole.
local function numberWidths(value)
    local text = tostring(math.floor(value))
    local widths, total = {}, 0
    for i = 1, #text do
        local w = res.getSpriteBounds("num_" .. string.sub(text, i, i))
        widths[i] = w
        total = total + w - (i > 1 and 2 or 0)
    end
    return text, widths, total
end

-- The digits' height.
local function numberHeight()
    local _, h = res.getSpriteBounds("num_0")
    return h
end

function numberWidth(value)
    local _, _, total = numberWidths(value)
    return total
end

-- A whole number from digit sprites, its right edge at x (or centred).
function drawNumber(value, x, y, centred)
    local text, widths, total = numberWidths(value)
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

-- The score panel at the top right: two rows (the score, the shots left)
-- as tall as the font and the digits are, each label in the room its
-- row's right side leaves it.
local HUD_W, HUD_PAD, LABEL_GAP = 296, 4, 12
local function drawHud()
    local w = screenSize()
    local line = lineHeight()
    local first = math.max(line, numberHeight())
    drawPanel(w - 310, 12, HUD_W, 2 * PANEL_EDGE + 2 * HUD_PAD + first + line)
    local left, right = w - 310 + PANEL_EDGE + 2, w - 310 + HUD_W - PANEL_EDGE - 2
    local top = 12 + PANEL_EDGE + HUD_PAD
    local scoreWidth = numberWidth(game.score)
    drawText("SCORE", left, top + (first - line) / 2, "TOP", "LEFT", right - left - scoreWidth - LABEL_GAP)
    drawNumber(game.score, right, top + (first - numberHeight()) / 2)
    local shotsTop = top + first
    local shotsWidth = game.shotsLeft > 0 and (game.shotsLeft - 1) * 30 + res.getSpriteBounds("projectile") or 0
    drawText("SHOTS", left, shotsTop, "TOP", "LEFT", right - left - shotsWidth - LABEL_GAP)
    for i = 1, game.shotsLeft do
        res.drawSprite("projectile", right - (i - 1) * 30, shotsTop + line / 2, "VCENTER", "RIGHT")
    end
    if state == "aim" and game.shots == 0 and not game.drag and not paused and not currentAchievementPopUp() then
        -- Between the round buttons and the score panel, where an
        -- achievement's pop-up shows while it does.
        drawText("DRAG_TO_AIM", 200, 38, "TOP", "LEFT", w - 310 - 24 - 200)
    end
end

local function drawLevelButtons()
    for _, b in ipairs(levelButtons()) do
        if b.sprite then
            res.drawSprite(b.sprite, b.x, b.y, "VCENTER", "HCENTER")
        else
            res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
            drawText(b.text, b.x, b.y, "VCENTER", "HCENTER", BUTTON_W - 24)
        end
    end
end

local function drawPaused()
    local w, h = screenSize()
    drawPanel(w / 2 - 180, h / 2 - 170, 360, 350)
    drawText("PAUSED", w / 2, h / 2 - 140, "TOP", "HCENTER", textRoom(360))
end

-- A note to the player (saving fails, a level refused) across the top:
-- its text and, below, the text of the key with "_WHY".
local function drawNote()
    if not note then return end
    local w = screenSize()
    drawPanel(w / 2 - 360, 120, 720, 110)
    drawText(note.key, w / 2, 153, "VCENTER", "HCENTER", 680)
    drawText(note.key .. "_WHY", w / 2, 197, "VCENTER", "HCENTER", 680)
end

local function drawResult()
    local w, h = screenSize()
    drawPanel(w / 2 - 230, h / 2 - 150, 460, 300)
    drawText(game.stars > 0 and "LEVEL_CLEARED" or "LEVEL_FAILED", w / 2, h / 2 - 110, "TOP", "HCENTER", textRoom(460))
    drawStars(game.stars, w / 2, h / 2 - 30)
    drawNumber(game.score, w / 2, h / 2 + 20, true)
    drawText("TAP_TO_GO_ON", w / 2, h / 2 + 100, "TOP", "HCENTER", textRoom(460))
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

-- Who plays: signed in (with the e-mail), a guest, or offline.
local function accountState()
    if not online.accountAvailable() then return "ACCOUNT_OFFLINE" end
    if not online.loggedIn then return "ACCOUNT_CONNECTING" end
    return online.guest and "ACCOUNT_GUEST" or "ACCOUNT_EMAIL"
end

local function drawMenu()
    local w, h = beginScreen()
    drawText("TITLE", w / 2, h * 0.12, "TOP", "HCENTER")
    -- The coins at the top left, whether the player is online and signed
    -- in at the top right.
    drawText("COINS", 24, 24, "TOP", "LEFT")
    drawNumber(settings.coins or 0, 24 + textWidth("COINS") + 12 + numberWidth(settings.coins or 0), 22)
    drawText(accountState(), w - 24, 24, "TOP", "RIGHT", 360)
    for _, b in ipairs(menuButtons()) do
        local room = (b.w or BUTTON_W) - 24
        if b.id == "language" then
            drawMenuButton(b, "button")
            drawText("LANGUAGE", b.x, b.y, "VCENTER", "HCENTER", room)
        elseif b.text then
            drawMenuButton(b, "button")
            drawText(b.text, b.x, b.y, "VCENTER", "HCENTER", room)
        else
            local open = isUnlocked(b.id)
            drawMenuButton(b, open and "button" or "button_locked")
            drawText("LEVEL_" .. b.id, b.x, b.y, "VCENTER", "HCENTER", room)
            local best = bestOf(LEVELS[b.id])
            if best then
                drawStars(best.stars, b.x, b.y + 64)
                -- The label and the score side by side, centred under the
                -- button, a gap between them whatever the language, within
                -- the row's step.
                local gap, under = 12, b.step - ROW_GAP
                local labelWidth, scoreWidth = textWidth("BEST"), numberWidth(best.score)
                local room = under - gap - scoreWidth
                if labelWidth * TEXT_FLOOR <= room then
                    local shown = math.min(labelWidth, room)
                    local left = b.x - (shown + gap + scoreWidth) / 2
                    drawText("BEST", left, b.y + 100, "TOP", "LEFT", room)
                    drawNumber(best.score, left + shown + gap + scoreWidth, b.y + 96)
                else
                    -- A long score: the label over it.
                    local height = drawText("BEST", b.x, b.y + 96, "TOP", "HCENTER", under, TEXTS, 1)
                    drawNumber(best.score, b.x, b.y + 96 + height, true)
                end
            end
        end
    end
end

-- The store: its coins and what it sells, or why it sells nothing now.
local function drawStore()
    local w, h = beginScreen()
    -- Tall enough for the price under the buttons, as the font measures it.
    drawPanel(w / 2 - 300, h * 0.15, 600, math.max(h * 0.56, STORE_PRICE + lineHeight() + 4 + PANEL_EDGE))
    drawText("STORE", w / 2, h * 0.15 + 30, "TOP", "HCENTER")
    drawText("COINS", w / 2 - 250, h * 0.15 + 100, "TOP", "LEFT")
    drawNumber(settings.coins or 0, w / 2 + 250, h * 0.15 + 98)
    -- The pack's price as the store gives it (with its currency), under
    -- its button.
    local price = online.storeReady() and online.productPrice(COINS_PRODUCT)
    if price then
        drawText(price, w / 2 - 140, h * 0.15 + STORE_PRICE, "TOP", "HCENTER", BUTTON_W, "")
    end
    -- What the store says now: open, busy, or why it refused.
    local store = online.store
    -- The detail under the message, as many lines down as the message took;
    -- both clear of the Buy and Code buttons below, inside the panel: the
    -- message has the lines the detail's one leaves.
    local y = h * 0.15 + STORE_MESSAGE
    local room = STORE_BUTTONS - BUTTON_H / 2 - 4 - STORE_MESSAGE - (store.detail and lineHeight() or 0)
    local lines = math.max(1, math.floor(room / (lineHeight() * TEXT_FLOOR)))
    if store.message then y = y + drawText(store.message, w / 2, y, "TOP", "HCENTER", textRoom(600), TEXTS, lines) end
    if store.detail then drawText(store.detail, w / 2, y, "TOP", "HCENTER", textRoom(600), TEXTS, 1) end
    for _, b in ipairs(storeButtons()) do
        res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
        drawText(b.text, b.x, b.y, "VCENTER", "HCENTER", BUTTON_W - 24)
    end
end

-- The account: who is signed in, the social network linked, what the last
-- step said, and the buttons that open the login screens.
local function drawAccount()
    local w, h = beginScreen()
    local top = h * 0.15
    drawPanel(w / 2 - 340, top, 680, h * 0.55)
    drawText("ACCOUNT", w / 2, top + 30, "TOP", "HCENTER")
    local who = accountState()
    drawText(who, w / 2, top + 90, "TOP", "HCENTER", textRoom(680))
    -- The e-mail in two lines at most, the network's line under it, both
    -- above the buttons.
    local y = top + 140
    if who == "ACCOUNT_EMAIL" and online.email ~= "" then
        y = y + drawText(online.email, w / 2, y, "TOP", "HCENTER", textRoom(680), "", 2)
    end
    if online.facebookName and online.facebookName ~= "" then
        local line = res.getString(TEXTS, "ACCOUNT_FACEBOOK") .. ": " .. online.facebookName
        -- And the friends, once the network's friends have loaded.
        if online.friendsCount and online.friendsCount > 0 then
            line = line .. "   " .. res.getString(TEXTS, "ACCOUNT_FRIENDS") .. ": " .. online.friendsCount
        end
        drawText(line, w / 2, math.max(top + 180, y), "TOP", "HCENTER", textRoom(680), "", 1)
    end
    if online.accountMessage then
        drawText(online.accountMessage, w / 2, top + 300, "TOP", "HCENTER", textRoom(680))
    end
    for _, b in ipairs(accountButtons()) do
        res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
        drawText(b.text, b.x, b.y, "VCENTER", "HCENTER", BUTTON_W - 24)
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
    -- The page's texts come from the page: each in two lines at most, the
    -- video's under the title however many lines that took.
    local y = top + 110
    y = y + drawText(screen.title or "", w / 2, y, "TOP", "HCENTER", textRoom(640), "", 2)
    if screen.video then
        y = math.max(top + 180, y + 16)
        y = y + drawText(screen.video, w / 2, y, "TOP", "HCENTER", textRoom(640), "", 2)
        drawNumber(screen.seconds or 0, w / 2, math.max(top + 250, y + 16), true)
    end
    return true
end

-- An achievement Game Center took: a banner sliding down at the top
-- middle (between the level's round buttons and its score), its icon, the
-- word and the achievement's title, over whatever shows. It takes no
-- touches.
local POPUP_W, POPUP_H, POPUP_TOP = 440, 96, 12

local function drawAchievementPopUp()
    local p, shown = currentAchievementPopUp()
    if not p then return end
    local w = screenSize()
    local left = w / 2 - POPUP_W / 2
    local top = POPUP_TOP - (1 - shown) * (POPUP_H + POPUP_TOP)
    resetState()
    drawPanel(left, top, POPUP_W, POPUP_H)
    res.drawSprite(p.icon, left + 48, top + POPUP_H / 2, "VCENTER", "HCENTER")
    local textLeft, room = left + 88, POPUP_W - 88 - 20
    drawText("ACHIEVEMENT", textLeft, top + 10, "TOP", "LEFT", room)
    if p.title then
        drawText(p.title, textLeft, top + 52, "TOP", "LEFT", room)
    else
        res.drawString("", p.text, textLeft, top + 52, "TOP", "LEFT")
    end
    resetState()
end

-- The whole frame, back to front. A switch of NATIVE that is off leaves
-- its part out.
local function drawScreens()
    resetState()
    if state == "store" then
        drawStore()
        drawNote()
        return
    end
    if state == "account" then
        drawAccount()
        drawNote()
        return
    end
    if state == "menu" or not game then
        if not drawChannelScreen() then
            drawMenu()
            -- Over the menu, in its own colours (not the menu's last alpha).
            resetState()
            online.drawShelf()
            resetState()
        end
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

function drawFrame()
    drawScreens()
    drawAchievementPopUp()
end
