-- Level 4: a stone wall stands between the sling and a wooden tower; a
-- portal in front of the wall lets a flat shot out beyond it.
theme = "meadow"
physicsToWorld = 20
worldGravity = 20
counts = { shots = 3 }
sling = { x = 5, y = -3.4 }
limits = { left = -5, right = 40 }
world = {
    ground = { name = "ground", definition = "ground", x = 20, y = 1.5, angle = 0 },
    wall1 = { name = "wall1", definition = "stone_post", x = 16, y = -1.5, angle = 0 },
    wall2 = { name = "wall2", definition = "stone_post", x = 16, y = -4.5, angle = 0 },
    wall3 = { name = "wall3", definition = "stone_post", x = 16, y = -7.5, angle = 0 },
    portalIn = { name = "portalIn", definition = "portal", x = 12, y = -3, angle = 0 },
    portalOut = { name = "portalOut", definition = "portal", x = 21, y = -3.5, angle = 3.1415927 },
    post1 = { name = "post1", definition = "wood_post", x = 26, y = -1.5, angle = 0 },
    post2 = { name = "post2", definition = "wood_post", x = 29, y = -1.5, angle = 0 },
    roof = { name = "roof", definition = "wood_plank", x = 27.5, y = -3.25, angle = 0 },
    crate = { name = "crate", definition = "glass_box", x = 27.5, y = -4.2, angle = 0 },
}
-- Portals by object name: the portal a pass comes out of, the seconds in
-- transit and the least speed out (physics units a second).
portals = {
    portalIn = { target = "portalOut", delay = 0.1, minSpeedOut = 10 },
    portalOut = { target = "portalIn", delay = 0.1, minSpeedOut = 10 },
}
joints = {}
