-- Level 2: two towers on stone footings, glass on top and between.
theme = "meadow"
physicsToWorld = 20
worldGravity = 20
counts = { shots = 3 }
sling = { x = 5, y = 14.6 }
limits = { left = -5, right = 45 }
world = {
    ground = { name = "ground", definition = "ground", x = 20, y = 19.5, angle = 0 },
    base1 = { name = "base1", definition = "stone_box", x = 22, y = 17.2, angle = 0 },
    post1 = { name = "post1", definition = "wood_post", x = 22, y = 14.9, angle = 0 },
    cap1 = { name = "cap1", definition = "glass_box", x = 22, y = 12.7, angle = 0 },
    base2 = { name = "base2", definition = "stone_box", x = 27, y = 17.2, angle = 0 },
    post2 = { name = "post2", definition = "wood_post", x = 27, y = 14.9, angle = 0 },
    cap2 = { name = "cap2", definition = "glass_box", x = 27, y = 12.7, angle = 0 },
    mid = { name = "mid", definition = "glass_post", x = 24.5, y = 16.7, angle = 0 },
    midcap = { name = "midcap", definition = "glass_box", x = 24.5, y = 14.7, angle = 0 },
}
joints = {}
