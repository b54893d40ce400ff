-- Block materials, the projectile's damage factors and the themes; the
-- start-up keeps this table as blockTable.

-- Per projectile kind: how hard it hits each material, and how much of its
-- speed it keeps after breaking through a block of it.
damageFactors = {
    ball = {
        damageMultiplier = { wood = 1.0, stone = 0.6, glass = 1.6 },
        velocityMultiplier = { wood = 0.7, stone = 0.4, glass = 0.9 },
    },
}

-- Materials: hit points, the impact below which a hit does nothing, the
-- points for breaking one, and the body settings.
materials = {
    wood = { strength = 9, defence = 1.0, points = 500, density = 1.0, friction = 0.7, restitution = 0.1 },
    stone = { strength = 22, defence = 3.0, points = 1000, density = 2.4, friction = 0.8, restitution = 0.05 },
    glass = { strength = 3, defence = 0.2, points = 300, density = 0.8, friction = 0.4, restitution = 0.1 },
}

-- Block definitions the level files name: material and size in physics units.
definitions = {
    wood_box = { material = "wood", width = 1.6, height = 1.6 },
    wood_post = { material = "wood", width = 0.6, height = 3.0 },
    wood_plank = { material = "wood", width = 4.0, height = 0.5 },
    stone_box = { material = "stone", width = 1.6, height = 1.6 },
    stone_post = { material = "stone", width = 0.7, height = 3.0 },
    stone_plank = { material = "stone", width = 4.4, height = 0.6 },
    glass_box = { material = "glass", width = 1.4, height = 1.4 },
    glass_post = { material = "glass", width = 0.5, height = 2.6 },
    glass_plank = { material = "glass", width = 3.6, height = 0.4 },
}

-- Themes by name (setTheme). World pixels, y down, the ground line at y 0.
-- A layer is { name, sprite, parallax, scale, tiled, x }: a tiled layer
-- repeats its sprite sideways, an untiled one stands once at x; v is a
-- drift in pixels per second. { name, gradient = { top, bottom, y0, y1 } }
-- fills the screen's width between world heights y0 and y1, its colour
-- running from top to bottom. The background layers are drawn back to
-- front behind the play field, the foreground layers in front of it, the
-- first foreground layer with the ground colour filled in below it.
-- sprites are the theme sprites that buildLevel places: { name, sprite, x,
-- y, layer } with layer counting the background layers first.
themes = {
    meadow = {
        color = { r = 150, g = 200, b = 240 },
        groundColor = { r = 102, g = 69, b = 36 },
        bgLayers = {
            -- The sky as the sprite bg_sky showed it (scale 2, its bottom on the
            -- ground line): a band of two colours, filled without a texture.
            { "sky", gradient = { top = { r = 77, g = 140, b = 224 }, bottom = { r = 209, g = 237, b = 255 },
                                  y0 = -400, y1 = 0 } },
            { "sun", "bg_sun", 0.05, 1, false, 560 },
            { "clouds", "bg_clouds", 0.2, 1, true, v = 40 },
            { "far hills", "bg_hills_far", 0.3, 1, true },
            { "near hills", "bg_hills_near", 0.6, 1, true },
        },
        fgLayers = {
            { "ground", "fg_ground", 1, 1, true },
        },
        sprites = {
            { name = "bush1", sprite = "bush", x = 170, y = 2, layer = 5 },
            { name = "rock1", sprite = "rock", x = 380, y = 2, layer = 5 },
            { name = "flower1", sprite = "flower_red", x = 40, y = 1, layer = 5 },
            { name = "flower2", sprite = "flower_white", x = 58, y = 1, layer = 5 },
            { name = "flower3", sprite = "flower_red", x = 660, y = 1, layer = 5 },
        },
    },
}
