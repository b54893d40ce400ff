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

-- loadLevel asks for the level's particle scripts: they are the table above.
function loadParticles(editing)
end

-- View: 400 world pixels of height fill the screen, the ground line (world
-- y 0) 40 pixels above the bottom edge; the level's left edge at 0.
view = { left = 0, top = -360, scale = 1 }

function setView()
    local h = g_updatedScreenHeight or screenHeight or 640
    view.scale = h / 400
    view.left, view.top = 0, -360
    setTopLeft(view.left, view.top)
    setWorldScale(view.scale)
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
local function buildJoints(level)
    for _, name in ipairs(tableNames(level.joints)) do
        local j = level.joints[name]
        local params = {}
        for k, v in pairs(j) do params[k] = v end
        params.name = params.name or name
        if findObject(params.end1 or "") and findObject(params.end2 or "") then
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

-- Objects of the level file: the ground and blocks named by their definition.
function buildLevel(level)
    clearLevel()
    setView()
    setWorldGravity(0, level.worldGravity or 20)
    -- Objects beyond these x (physics units) are out of the level.
    local limits = level.limits or { left = -5, right = 45 }
    setLevelLimits(limits.left, 0, limits.right, 0)
    applyTheme(level.theme or "meadow")
    -- Creation order decides Box2D's body order: keep it fixed.
    for _, name in ipairs(tableNames(level.world)) do
        local e = level.world[name]
        if e.definition == "ground" then
            -- The theme's foreground draws the ground: the body has no sprite.
            createBox(name, "", e.x, e.y, 80, 3, 0, 0.9, 0, true, false, 1)
            setColliderType(name, 2)
            objects.world[name].ground = true
        else
            local d = blockTable.definitions[e.definition]
            local m = d and blockTable.materials[d.material]
            if m then
                createBox(name, e.definition .. "_0", e.x, e.y, d.width, d.height, m.density, m.friction,
                    m.restitution, true, false, 3)
                if e.angle and e.angle ~= 0 then setRotation(name, e.angle) end
                local t = objects.world[name]
                t.strength = m.strength
                t.maxStrength = m.strength
                t.defence = m.defence
                t.materialName = d.material
                t.definition = e.definition
                t.look = 0
                t.width, t.height = d.width, d.height
            else
                printWarning("level " .. tostring(level.filename) .. ": no definition " .. tostring(e.definition))
            end
        end
        if game then game.positions[name] = { x = e.x, y = e.y, angle = e.angle or 0 } end
    end
    buildJoints(level)
    setPhysicsEnabled(true)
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
