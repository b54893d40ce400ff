-- Reading a level file and building its objects, joints and theme; clearing a level.

-- loadLevel reads levels/NAME.lua into loadedObjects once it is built; until
-- then the same packed file is read as a data file (the level files use the
-- data-file key, so both read them alike).
function readLevel(name)
    loadedObjects = nil
    local ok, err = pcall(loadLevel, levelPath .. "/" .. name, "")
    if ok and type(loadedObjects) == "table" then return loadedObjects end
    if not ok then
        local holder = {}
        loadLuaFileToObject(levelPath .. "/" .. name .. ".lua", holder, "level", true, false)
        local level = holder.level
        if type(level) == "table" and level.filename == name .. ".lua" then
            loadedObjects = level
            return level
        end
    end
    return nil
end

-- The particle systems of the game (the native particles read them from
-- particleTable.particles by name). Positions are world pixels, y down;
-- particles of the game die when they fall below the ground line (y 0).
local function debris(sprite, count)
    return {
        sprites = { sprite },
        lifeTime = 1.4,
        minScaleBegin = 0.8, maxScaleBegin = 1.3,
        minScaleEnd = 0.5, maxScaleEnd = 0.8,
        minAngleVel = -9, maxAngleVel = 9,
        gravityX = 0, gravityY = 520,
        randomizeBirthPosition = true,
        -- Upwards and sideways: 200 to 340 degrees, y pointing down.
        emitter_circle = { minVel = 60, maxVel = 230, minAngleEmitter = 200, maxAngleEmitter = 340 },
        count = count,
    }
end

particleTable = {
    particles = {
        break_wood = debris("splinter", 14),
        break_stone = debris("chip", 12),
        break_glass = debris("shard", 16),
        break_dust = {
            sprites = { "puff" },
            lifeTime = 0.9,
            minScaleBegin = 1.0, maxScaleBegin = 1.6,
            minScaleEnd = 2.2, maxScaleEnd = 3.2,
            minAngleVel = -1, maxAngleVel = 1,
            gravityX = 0, gravityY = -20,
            randomizeBirthPosition = true,
            emitter_box = { minVelX = -25, maxVelX = 25, minVelY = -30, maxVelY = -5 },
            count = 6,
        },
    },
}

-- A burst of the named system over a rectangle (physics units) turned by angle.
function burst(system, x, y, width, height, angle)
    local s = particleTable.particles[system]
    if not s then return end
    particles.addParticles(system, s.count or 8, x * physicsToWorld, y * physicsToWorld, width * physicsToWorld,
        height * physicsToWorld, angle or 0, false, false)
end

-- A portal pass shows a burst of sparks where the object goes in and out.
particleTable.particles.portal_spark = {
    sprites = { "spark" },
    lifeTime = 0.6,
    minScaleBegin = 1.0, maxScaleBegin = 1.4,
    minScaleEnd = 0.2, maxScaleEnd = 0.4,
    minAngleVel = -4, maxAngleVel = 4,
    gravityX = 0, gravityY = 0,
    randomizeBirthPosition = true,
    emitter_circle = { minVel = 40, maxVel = 120, minAngleEmitter = 0, maxAngleEmitter = 360 },
    count = 10,
}
PORTAL_EFFECTS = {
    { direction = "both", type = "particle", id = "portal_spark" },
}

-- loadLevel asks for the level's particle scripts: they are the table above.
function loadParticles(editing)
end

-- View: at rest 400 world pixels of height fill the screen, the ground line
-- (world y 0) 40 of them above the bottom edge, the level's left edge at the
-- screen's. The camera (the native top-left and world scale) zooms in on a
-- shot and follows it, then eases back to rest.
view = { left = 0, top = -360, scale = 1 }
camera = { left = 0, zoom = 1, back = nil }
CAMERA_ZOOM = 1.35        -- while a shot flies
CAMERA_FOLLOW = 3         -- how fast it catches up (1/s)
CAMERA_RETURN = 0.6       -- seconds to ease back to rest
CAMERA_LEAD = 0.35        -- the shot stays this far across the screen

local function viewHeight()
    return g_updatedScreenHeight or screenHeight or 640
end

local function viewWidth()
    return g_updatedScreenWidth or screenWidth or 1136
end

function applyView()
    local h = viewHeight()
    view.scale = h / 400 * camera.zoom
    view.left = camera.left
    -- The ground line stays 64 screen pixels above the bottom edge (at rest
    -- exactly the top of -360 that the touches have always mapped through).
    view.top = -(h - 64) * 400 / (h * camera.zoom)
    setTopLeft(view.left, view.top)
    setWorldScale(view.scale)
end

function setView()
    applyView()
end

-- Straight back to rest (a new level, the menu).
function restCamera()
    camera.left, camera.zoom, camera.back = 0, 1, nil
    applyView()
end

-- Where the view's left edge follows the flying shot to, inside the level.
local function followLeft(zoom)
    local p = game and game.projectile and game.positions[game.projectile]
    if not p then return camera.left end
    local visible = viewWidth() / (viewHeight() / 400 * zoom)
    local right = ((levelValues and levelValues.limits.right) or 45) * physicsToWorld
    local left = p.x * physicsToWorld - CAMERA_LEAD * visible
    return math.max(0, math.min(left, right - visible))
end

function updateCamera(dt)
    if state == "flight" and game then
        camera.back = nil
        local k = 1 - math.exp(-CAMERA_FOLLOW * dt)
        camera.zoom = camera.zoom + (CAMERA_ZOOM - camera.zoom) * k
        camera.left = camera.left + (followLeft(camera.zoom) - camera.left) * k
    elseif camera.zoom ~= 1 or camera.left ~= 0 then
        -- Eased back over a fixed time, ending exactly at rest: an aim taken
        -- then maps the touch as it always does.
        if not camera.back then camera.back = { t = 0, zoom = camera.zoom, left = camera.left } end
        local b = camera.back
        b.t = b.t + dt
        local u = math.min(b.t / CAMERA_RETURN, 1)
        local e = 1 - (1 - u) ^ 3
        camera.zoom = b.zoom + (1 - b.zoom) * e
        camera.left = b.left * (1 - e)
        if u >= 1 then camera.left, camera.zoom, camera.back = 0, 1, nil end
    else
        return
    end
    applyView()
end

-- The theme and its scenery: setTheme builds the layers from
-- blockTable.themes, then the theme's sprites are placed on them.
function applyTheme(name)
    local ok, err = pcall(setTheme, name)
    if not ok then
        printWarning("game: theme " .. tostring(name) .. " not set: " .. tostring(err))
        return false
    end
    local theme = blockTable.themes[name]
    for _, s in ipairs(theme.sprites or {}) do
        createThemeSprite(s.name, s.sprite, s.x, s.y, 0, 1, 1, 0, s.layer)
    end
    return true
end

-- The look of a block for how much of its strength is left.
function damageState(t)
    local max = t.maxStrength or 1
    local f = (t.strength or max) / max
    if f > 0.66 then return 0 elseif f > 0.33 then return 1 end
    return 2
end

-- Blocks show their damage: the sprite follows the strength left.
function updateBlockLooks()
    local names = {}
    for name, t in pairs(objects.world) do
        if type(t) == "table" and t.definition and t.look then names[#names + 1] = name end
    end
    table.sort(names)
    for _, name in ipairs(names) do
        local t = objects.world[name]
        local look = damageState(t)
        if look ~= t.look then
            t.look = look
            setSprite(name, t.definition .. "_" .. look)
        end
    end
end

-- --- checking a level's values ----------------------------------------------------

local function finite(v)
    return type(v) == "number" and v == v and v > -math.huge and v < math.huge
end

local function refused(level, where, field, why)
    printWarning("level " .. level .. ": " .. where .. field .. " " .. why .. ", refused")
end

-- The level's own value, or the default when it is missing; refused (with a
-- warning naming level, object and field) when it has the wrong type or is
-- not finite.
local function number(level, where, t, field, default, accept)
    local v = t[field]
    if v == nil then return default end
    if not finite(v) then
        refused(level, where, field, type(v) == "number" and "is not a finite number" or "is not a number")
        return default
    end
    if accept and not accept(v) then
        refused(level, where, field, "is out of range")
        return default
    end
    return v
end

local function tableField(level, where, t, field)
    local v = t[field]
    if v ~= nil and type(v) ~= "table" then
        refused(level, where, field, "is not a table")
        return nil
    end
    return v
end

-- Every number of a joint record must be finite; false (warned) when one is not.
local function jointNumbersFinite(level, name, j)
    for key, v in pairs(j) do
        if type(v) == "number" and not finite(v) then
            refused(level, "joint " .. name .. " ", tostring(key), "is not a finite number")
            return false
        end
    end
    return true
end

-- The names under which t holds tables, sorted.
local function tableNames(t)
    local names = {}
    for name, entry in pairs(t or {}) do
        if type(entry) == "table" then names[#names + 1] = name end
    end
    table.sort(names)
    return names
end

-- The names of the joints that exist, sorted.
function jointNames()
    return tableNames(objects.joints)
end

-- The level's joints: the record tables of the level file (createJoint's
-- parameters), built once both ends exist, in name order.
local function buildJoints(levelName, level)
    if level.joints ~= nil and type(level.joints) ~= "table" then
        printWarning("level " .. levelName .. ": joints is not a table, refused")
        return
    end
    for _, name in ipairs(tableNames(level.joints)) do
        local j = level.joints[name]
        local params = {}
        for k, v in pairs(j) do params[k] = v end
        params.name = params.name or name
        if not jointNumbersFinite(levelName, name, j) then
            -- refused above
        elseif findObject(params.end1 or "") and findObject(params.end2 or "") then
            -- A broken record loses only its joint, not the level.
            local ok, err = pcall(createJoint, params)
            if not ok then printWarning("game: joint " .. name .. " not built: " .. tostring(err)) end
        else
            printWarning("game: joint " .. name .. " joins missing objects")
        end
    end
    local built = jointNames()
    if #built > 0 then printWarning("game: joints built: " .. table.concat(built, " ")) end
end

-- The values of the level that the game reads itself, checked; the level
-- file's objects are checked as they are built.
local function levelSettings(name, level)
    local values = {}
    values.gravity = number(name, "", level, "worldGravity", 20)
    local counts = tableField(name, "", level, "counts") or {}
    values.shots = number(name, "counts.", counts, "shots", 3,
        function(v) return v >= 1 and v <= 99 and v == math.floor(v) end)
    local sling = tableField(name, "", level, "sling") or {}
    values.sling = { x = number(name, "sling.", sling, "x", 5), y = number(name, "sling.", sling, "y", -3.4) }
    local limits = tableField(name, "", level, "limits") or {}
    values.limits = {
        left = number(name, "limits.", limits, "left", -5),
        right = number(name, "limits.", limits, "right", 45),
    }
    if values.limits.left >= values.limits.right then
        refused(name, "", "limits", "leave no room")
        values.limits = { left = -5, right = 45 }
    end
    values.theme = level.theme
    local known = type(values.theme) == "string" and type(blockTable.themes[values.theme]) == "table"
    if values.theme ~= nil and not known then
        refused(name, "", "theme", "is not a theme of the game")
        values.theme = nil
    end
    values.theme = values.theme or "meadow"
    values.portals = tableField(name, "", level, "portals") or {}
    return values
end

-- The checked position of an object entry, or nil (warned).
local function objectPlace(level, name, e)
    if type(e) ~= "table" then
        refused(level, "object " .. tostring(name), "", "is not a table")
        return nil
    end
    local where = "object " .. name .. " "
    for _, field in ipairs({ "x", "y" }) do
        if not finite(e[field]) then
            refused(level, where, field, e[field] == nil and "is missing" or "is not a finite number")
            return nil
        end
    end
    if e.angle ~= nil and not finite(e.angle) then
        refused(level, where, "angle", "is not a finite number")
        return nil
    end
    if type(e.definition) ~= "string" then
        refused(level, where, "definition", "is not a name")
        return nil
    end
    return { x = e.x, y = e.y, angle = e.angle or 0, definition = e.definition }
end

-- A portal of the level: a standing sensor (collider type 8) whose table
-- "portal" leads to its target, another portal of the level.
local function buildPortal(level, name, at, portal)
    if type(portal) ~= "table" or type(portal.target) ~= "string" then
        refused(level, "portals.", name, "has no target")
        return false
    end
    local where = "portals." .. name .. "."
    local delay = number(level, where, portal, "delay", 0, function(v) return v >= 0 and v <= 5 end)
    local speed = number(level, where, portal, "minSpeedOut", 0, function(v) return v >= 0 end)
    createBox(name, "portal", at.x, at.y, 0.6, 3.0, 0, 0, 0, true, false, 2)
    setColliderType(name, 8)
    setSensor(name, true)
    if at.angle ~= 0 then setRotation(name, at.angle) end
    objects.world[name].portal = {
        target = portal.target, delay = delay, minSpeedOut = speed, effect = PORTAL_EFFECTS,
    }
    return true
end

-- --- building a level ----------------------------------------------------------

-- Objects of the level file: the ground, blocks named by their definition,
-- portals. True once built; false and the reason when the level cannot be
-- played (then the caller clears what was made). The checked values are
-- kept in levelValues.
function buildLevel(name, level)
    clearLevel()
    levelValues = levelSettings(name, level)
    if type(level.world) ~= "table" then return false, "it has no table world" end
    setView()
    setWorldGravity(0, levelValues.gravity)
    -- Objects beyond these x (physics units) are out of the level.
    setLevelLimits(levelValues.limits.left, 0, levelValues.limits.right, 0)
    applyTheme(levelValues.theme)
    local blocks = 0
    -- Creation order decides Box2D's body order: keep it fixed.
    local objectNames = {}
    for key in pairs(level.world) do
        if type(key) == "string" then
            objectNames[#objectNames + 1] = key
        else
            refused(name, "world.", tostring(key), "is not an object name")
        end
    end
    table.sort(objectNames)
    for _, objectName in ipairs(objectNames) do
        local at = objectPlace(name, objectName, level.world[objectName])
        local built = false
        if not at then
            -- refused above
        elseif at.definition == "ground" then
            -- The theme's foreground draws the ground: the body has no sprite.
            createBox(objectName, "", at.x, at.y, 80, 3, 0, 0.9, 0, true, false, 1)
            setColliderType(objectName, 2)
            objects.world[objectName].ground = true
            built = true
        elseif at.definition == "portal" then
            built = buildPortal(name, objectName, at, levelValues.portals[objectName])
        else
            local d = blockTable.definitions[at.definition]
            local m = d and blockTable.materials[d.material]
            if m then
                createBox(objectName, at.definition .. "_0", at.x, at.y, d.width, d.height, m.density,
                    m.friction, m.restitution, true, false, 3)
                if at.angle ~= 0 then setRotation(objectName, at.angle) end
                local t = objects.world[objectName]
                t.strength = m.strength
                t.maxStrength = m.strength
                t.defence = m.defence
                t.materialName = d.material
                t.definition = at.definition
                t.look = 0
                t.width, t.height = d.width, d.height
                blocks = blocks + 1
                built = true
            else
                refused(name, "object " .. objectName .. " ", "definition", "names no block")
            end
        end
        if built and game then game.positions[objectName] = { x = at.x, y = at.y, angle = at.angle } end
    end
    if blocks == 0 then return false, "no block of it could be built" end
    buildJoints(name, level)
    setPhysicsEnabled(true)
    return true
end

function clearLevel()
    local names = {}
    for name in pairs(objects.world) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do removeObject(name) end
    -- loadLevel dismantles the objects without touching these tables: wipe them in place.
    for _, name in ipairs(names) do objects.world[name] = nil end
    for name in pairs(objects.joints) do objects.joints[name] = nil end
    for name in pairs(deadBlocks) do deadBlocks[name] = nil end
    for name in pairs(jointsToBreak) do jointsToBreak[name] = nil end
    flyingProjectile = nil
end
