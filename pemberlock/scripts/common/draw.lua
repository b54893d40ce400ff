-- All of the game's drawing, and the layout the input shares with it.
--
-- The native drawing of the game (drawBackgroundNative, drawGameNative,
-- drawForegroundNative, drawRubberband, drawSlingScopeNative,
-- drawUITextNative, drawParticlesNative) takes over where NATIVE says so;
-- until those land, the same pictures are drawn here with res.drawSprite,
-- res.drawString and drawRect.
NATIVE = {
    background = false, -- drawBackgroundNative + drawLayer: the theme's parallax layers
    game = false, -- drawGameNative: objects by draw order, trajectories
    sling = false, -- drawRubberband and drawSlingScopeNative
    particles = false, -- drawParticlesNative: break particles
    uiText = false, -- drawUITextNative: the score as text
}

local function screenSize()
    return g_updatedScreenWidth or screenWidth or 1136, g_updatedScreenHeight or screenHeight or 640
end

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
        buttons[i] = { x = w / 2 + (i - 2) * 240, y = h * 0.47, id = i }
    end
    buttons[#buttons + 1] = { x = w / 2, y = h * 0.8, id = "language" }
    return buttons
end

function menuButtonAt(x, y)
    for _, b in ipairs(menuButtons()) do
        if math.abs(x - b.x) <= BUTTON_W / 2 and math.abs(y - b.y) <= BUTTON_H / 2 then return b.id end
    end
    return nil
end

-- --- pieces -------------------------------------------------------------------

local function drawSky()
    local w, h = screenSize()
    res.drawSprite("bg_sky", 0, 0, "TOP", "LEFT", w, h)
    res.drawSprite("cloud", w * 0.18, h * 0.16)
    res.drawSprite("cloud", w * 0.55, h * 0.10)
    res.drawSprite("cloud", w * 0.83, h * 0.22)
end

-- The theme's layers, each scrolled by its parallax against the view.
local function drawLayers(groundY)
    local w = screenSize()
    local theme = blockTable.themes.meadow
    local s = view and view.scale or 1
    for _, layer in ipairs(theme.layers) do
        local lw, lh = 512 * s, 128 * s
        local x = -((view and view.left or 0) * layer.parallax * s) % lw - lw
        while x < w do
            res.drawSprite(layer.sprite, x, groundY - lh + 2, "TOP", "LEFT", lw + 1, lh)
            x = x + lw
        end
    end
end

local function drawBackground(groundY)
    if NATIVE.background then
        drawBackgroundNative()
        return
    end
    drawSky()
    drawLayers(groundY)
end

local function drawGround(groundY)
    local w, h = screenSize()
    local s = view.scale
    local tw, th = 128 * s, 64 * s
    local x = -(view.left * s) % tw - tw
    while x < w do
        res.drawSprite("ground", x, groundY, "TOP", "LEFT", tw + 1, th)
        x = x + tw
    end
    drawRect(0.40, 0.27, 0.14, 1, 0, groundY + th - 1, w, h, false)
end

local function damageState(t)
    local max = t.maxStrength or 1
    local f = (t.strength or max) / max
    if f > 0.66 then return 0 elseif f > 0.33 then return 1 end
    return 2
end

local function drawBlocks()
    local names = {}
    for name, t in pairs(objects.world) do
        if type(t) == "table" and t.materialName then names[#names + 1] = name end
    end
    table.sort(names)
    for _, name in ipairs(names) do
        local t = objects.world[name]
        local p = game.positions[name]
        if p then drawWorldSprite(t.materialName .. "_" .. damageState(t), p.x, p.y, t.width, t.height, p.angle) end
    end
    resetState()
end

local function drawTrail()
    for _, point in ipairs(game.trail) do
        drawWorldSprite("dot", point.x, point.y, 0.4, 0.4, 0)
    end
    resetState()
end

local function drawSlingBack()
    drawWorldSprite("sling", game.sling.x, game.sling.y + 0.9, 2.0, 5.0, 0)
    resetState()
end

-- The band from both arms of the fork to the projectile, as a row of dots.
local function drawBand(x, y)
    if NATIVE.sling then
        drawRubberband()
        return
    end
    local arms = { { game.sling.x - 0.6, game.sling.y - 1.2 }, { game.sling.x + 0.6, game.sling.y - 1.2 } }
    for _, a in ipairs(arms) do
        local sx, sy = toScreen(a[1], a[2])
        local ex, ey = toScreen(x, y)
        local steps = math.max(1, math.floor(math.sqrt((ex - sx) ^ 2 + (ey - sy) ^ 2) / 3))
        for i = 0, steps do
            local px, py = sx + (ex - sx) * i / steps, sy + (ey - sy) * i / steps
            drawRect(0.30, 0.12, 0.05, 1, px - 3, py - 3, px + 3, py + 3, false)
        end
    end
end

local function drawProjectiles()
    if state == "aim" then
        local x, y
        if game.drag then x, y = game.drag.x, game.drag.y else x, y = restPosition() end
        if game.drag then drawBand(x, y) end
        drawWorldSprite("projectile", x, y, 1.2, 1.2, 0)
    elseif game.projectile then
        local p = game.positions[game.projectile]
        if p then drawWorldSprite("projectile", p.x, p.y, 1.2, 1.2, p.angle) end
    end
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
    res.drawSprite("panel", w - 310, 12, "TOP", "LEFT", 296, 96)
    res.drawString(TEXTS, "SCORE", w - 296, 22, "TOP", "LEFT")
    drawNumber(game.score, w - 26, 20)
    res.drawString(TEXTS, "SHOTS", w - 296, 66, "TOP", "LEFT")
    for i = 1, game.shotsLeft do
        res.drawSprite("projectile", w - 26 - (i - 1) * 30, 80, "VCENTER", "RIGHT")
    end
    if state == "aim" and game.shots == 0 and not game.drag then
        res.drawString(TEXTS, "DRAG_TO_AIM", 24, 24, "TOP", "LEFT")
    end
end

local function drawResult()
    local w, h = screenSize()
    -- A sized sprite is placed by its natural size: the corner is given.
    res.drawSprite("panel", w / 2 - 230, h / 2 - 150, "TOP", "LEFT", 460, 300)
    res.drawString(TEXTS, game.stars > 0 and "LEVEL_CLEARED" or "LEVEL_FAILED", w / 2, h / 2 - 110, "TOP", "HCENTER")
    drawStars(game.stars, w / 2, h / 2 - 30)
    drawNumber(game.score, w / 2, h / 2 + 20, true)
    res.drawString(TEXTS, "TAP_TO_GO_ON", w / 2, h / 2 + 100, "TOP", "HCENTER")
end

local function drawMenu()
    local w, h = screenSize()
    drawSky()
    drawLayers(h * 0.92)
    drawRect(0.40, 0.27, 0.14, 1, 0, h * 0.92, w, h, false)
    res.drawString(TEXTS, "TITLE", w / 2, h * 0.12, "TOP", "HCENTER")
    for _, b in ipairs(menuButtons()) do
        if b.id == "language" then
            res.drawSprite("button", b.x, b.y, "VCENTER", "HCENTER")
            res.drawString(TEXTS, "LANGUAGE", b.x, b.y, "VCENTER", "HCENTER")
        else
            local open = isUnlocked(b.id)
            res.drawSprite(open and "button" or "button_locked", b.x, b.y, "VCENTER", "HCENTER")
            res.drawString(TEXTS, "LEVEL_" .. b.id, b.x, b.y, "VCENTER", "HCENTER")
            local best = highscores[LEVELS[b.id]]
            if type(best) == "table" then
                drawStars(best.stars or 0, b.x, b.y + 64)
                res.drawString(TEXTS, "BEST", b.x - 80, b.y + 100, "TOP", "LEFT")
                drawNumber(best.score or 0, b.x + 90, b.y + 96)
            end
        end
    end
end

-- The whole frame, back to front.
function drawFrame()
    resetState()
    if state == "menu" or not game then
        drawMenu()
        return
    end
    local _, groundY = toScreen(0, 18)
    drawBackground(groundY)
    drawGround(groundY)
    drawSlingBack()
    if NATIVE.game then
        drawGameNative()
    else
        drawTrail()
        drawBlocks()
    end
    if NATIVE.particles then drawParticlesNative() end
    drawProjectiles()
    resetState()
    drawHud()
    if state == "result" then drawResult() end
end
