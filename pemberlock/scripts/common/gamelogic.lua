-- The game's rules. This start-up version runs the frame, counts launches
-- and play time in the saved settings, and answers the events the native
-- side sends.
_G.setmetatable(this, { __index = _G })

objects.world = {}
objects.joints = {}
deadBlocks = {}
physicsToWorld = 20
g_safeToQuit = true
frames = 0

function updateValues()
    settings.launches = (settings.launches or 0) + 1
    settings.playtime = settings.playtime or 0
    saveLuaFile("settings.lua", "settings", true)
end

function createStartUpAssets()
    setBGColor(40, 60, 90)
end

function update(dt)
    frames = frames + 1
end

function gamePaused()
end

function gameResumed()
end

function onServerTimeFetched()
end

function notifyEventManager(eventName, details)
end

function calculatePlaytime()
    settings.playtime = (settings.playtime or 0) + getGameTimer()
    saveLuaFile("settings.lua", "settings", true)
end
