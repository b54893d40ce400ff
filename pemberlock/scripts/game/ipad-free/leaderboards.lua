-- Leaderboard categories by name.
total = "pemberlock.total"
