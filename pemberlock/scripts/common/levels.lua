-- Reading a level file and building its objects; clearing a level.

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

-- loadLevel asks for the level's particle scripts; there are none yet.
function loadParticles(editing)
end

-- View: 400 world pixels of height fill the screen; the level's left edge at 0.
view = { left = 0, top = 0, scale = 1 }

function setView()
    local h = g_updatedScreenHeight or screenHeight or 640
    view.scale = h / 400
    view.left, view.top = 0, 0
    setTopLeft(view.left, view.top)
    setWorldScale(view.scale)
end

-- Objects of the level file: the ground and blocks named by their definition.
function buildLevel(level)
    clearLevel()
    setView()
    setWorldGravity(0, level.worldGravity or 20)
    -- Objects beyond these x (physics units) are out of the level.
    local limits = level.limits or { left = -5, right = 45 }
    setLevelLimits(limits.left, 0, limits.right, 0)
    -- The theme's layers come with setTheme; the drawing uses blockTable.themes meanwhile.
    pcall(setTheme, level.theme or "meadow")
    local names = {}
    for name, entry in pairs(level.world or {}) do
        if type(entry) == "table" then names[#names + 1] = name end
    end
    -- Creation order decides Box2D's body order: keep it fixed.
    table.sort(names)
    for _, name in ipairs(names) do
        local e = level.world[name]
        if e.definition == "ground" then
            createBox(name, "ground", e.x, e.y, 80, 3, 0, 0.9, 0, true, false, 1)
            setColliderType(name, 2)
            objects.world[name].ground = true
        else
            local d = blockTable.definitions[e.definition]
            local m = d and blockTable.materials[d.material]
            if m then
                createBox(name, d.material .. "_0", e.x, e.y, d.width, d.height, m.density, m.friction,
                    m.restitution, true, false, 3)
                if e.angle and e.angle ~= 0 then setRotation(name, e.angle) end
                local t = objects.world[name]
                t.strength = m.strength
                t.maxStrength = m.strength
                t.defence = m.defence
                t.materialName = d.material
                t.width, t.height = d.width, d.height
            else
                printWarning("level " .. tostring(level.filename) .. ": no definition " .. tostring(e.definition))
            end
        end
        if game then game.positions[name] = { x = e.x, y = e.y, angle = e.angle or 0 } end
    end
    setPhysicsEnabled(true)
end

function clearLevel()
    local names = {}
    for name in pairs(objects.world) do names[#names + 1] = name end
    table.sort(names)
    for _, name in ipairs(names) do removeObject(name) end
    -- loadLevel dismantles the objects without touching this table: wipe it in place.
    for _, name in ipairs(names) do objects.world[name] = nil end
    for name in pairs(deadBlocks) do deadBlocks[name] = nil end
    flyingProjectile = nil
end
