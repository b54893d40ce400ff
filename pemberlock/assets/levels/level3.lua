-- Level 3: a stone keep with two floors, glass inside and a crate on top.
theme = "meadow"
physicsToWorld = 20
worldGravity = 20
counts = { shots = 4 }
sling = { x = 5, y = -3.4 }
limits = { left = -5, right = 45 }
world = {
    ground = { name = "ground", definition = "ground", x = 20, y = 1.5, angle = 0 },
    wallL = { name = "wallL", definition = "stone_post", x = 21, y = -1.5, angle = 0 },
    wallM = { name = "wallM", definition = "stone_post", x = 25, y = -1.5, angle = 0 },
    wallR = { name = "wallR", definition = "stone_post", x = 29, y = -1.5, angle = 0 },
    floor1 = { name = "floor1", definition = "stone_plank", x = 23, y = -3.3, angle = 0 },
    floor2 = { name = "floor2", definition = "wood_plank", x = 27.2, y = -3.25, angle = 0 },
    upperL = { name = "upperL", definition = "wood_post", x = 23, y = -5.1, angle = 0 },
    upperR = { name = "upperR", definition = "wood_post", x = 27, y = -5, angle = 0 },
    top = { name = "top", definition = "stone_plank", x = 25, y = -6.9, angle = 0 },
    gem1 = { name = "gem1", definition = "glass_box", x = 23, y = -0.7, angle = 0 },
    gem2 = { name = "gem2", definition = "glass_box", x = 27, y = -0.7, angle = 0 },
    gem3 = { name = "gem3", definition = "glass_box", x = 25, y = -4.25, angle = 0 },
    crown = { name = "crown", definition = "wood_box", x = 25, y = -8, angle = 0 },
}
joints = {}
