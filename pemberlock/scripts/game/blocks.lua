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

themes = {
    meadow = {
        background = { 150, 200, 240 },
        layers = { { sprite = "bg_hills_far", y = 250, parallax = 0.3 }, { sprite = "bg_hills_near", y = 290, parallax = 0.6 } },
        ground = "ground",
    },
}
