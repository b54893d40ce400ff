-- Level 1: one small wooden tower and a pane of glass.
theme = "meadow"
physicsToWorld = 20
worldGravity = 20
counts = { shots = 3 }
sling = { x = 5, y = -3.4 }
limits = { left = -5, right = 45 }
world = {
    ground = { name = "ground", definition = "ground", x = 20, y = 1.5, angle = 0 },
    post1 = { name = "post1", definition = "wood_post", x = 23, y = -1.5, angle = 0 },
    post2 = { name = "post2", definition = "wood_post", x = 26, y = -1.5, angle = 0 },
    roof = { name = "roof", definition = "wood_plank", x = 24.5, y = -3.25, angle = 0 },
    crate = { name = "crate", definition = "wood_box", x = 24.5, y = -4.3, angle = 0 },
    pane = { name = "pane", definition = "glass_box", x = 29, y = -0.7, angle = 0 },
}
joints = {}
