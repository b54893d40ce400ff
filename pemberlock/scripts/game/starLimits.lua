-- Scores that earn one, two and three stars, per level.
default = { 1000, 5000, 10000 }
level1 = { 1500, 3500, 6000 }
level2 = { 2500, 6000, 9000 }
level3 = { 4000, 9000, 14000 }
level4 = { 2500, 5000, 8000 }
