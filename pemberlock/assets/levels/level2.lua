-- Level 2: two towers on stone footings, glass on top and between; each post
-- is welded to its footing: the left one holds against a straight hit (the
-- tower moves as one piece), the right one tears off under a hard blow.
theme = "meadow"
physicsToWorld = 20
worldGravity = 20
counts = { shots = 3 }
sling = { x = 5, y = -3.4 }
-- A projectile that rolls off the right edge of the view has left the level.
limits = { left = -5, right = 37 }
world = {
    ground = { name = "ground", definition = "ground", x = 20, y = 1.5, angle = 0 },
    base1 = { name = "base1", definition = "stone_box", x = 22, y = -0.8, angle = 0 },
    post1 = { name = "post1", definition = "wood_post", x = 22, y = -3.1, angle = 0 },
    cap1 = { name = "cap1", definition = "glass_box", x = 22, y = -5.3, angle = 0 },
    base2 = { name = "base2", definition = "stone_box", x = 27, y = -0.8, angle = 0 },
    post2 = { name = "post2", definition = "wood_post", x = 27, y = -3.1, angle = 0 },
    cap2 = { name = "cap2", definition = "glass_box", x = 27, y = -5.3, angle = 0 },
    mid = { name = "mid", definition = "glass_post", x = 24.5, y = -1.3, angle = 0 },
    midcap = { name = "midcap", definition = "glass_box", x = 24.5, y = -3.3, angle = 0 },
}
-- Weld joints (type 2): the anchors are the post's foot and the footing's top
-- (local coordinates of end1 and end2, physics units).
joints = {
    peg1 = { type = 2, name = "peg1", end1 = "post1", end2 = "base1", x1 = 0, y1 = 1.5, x2 = 0, y2 = -0.8,
             breakable = true, breakForce = 25 },
    peg2 = { type = 2, name = "peg2", end1 = "post2", end2 = "base2", x1 = 0, y1 = 1.5, x2 = 0, y2 = -0.8,
             breakable = true, breakForce = 6 },
}
