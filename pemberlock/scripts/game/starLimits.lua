-- Scores that earn one, two and three stars, per level.
default = { 1000, 5000, 10000 }
