-- Achievement identifiers, run in the scripts' environment: each one's
-- Game Center id, the text key of its title (the pop-up's) and the sprite
-- beside it. The Game Center layer copies the icon into gameCenter.achievements.
achievements = {
    firstShot = { id = "ACH_FIRST_SHOT", title = "ACH_FIRST_SHOT", icon = "projectile" },
    firstClear = { id = "ACH_FIRST_CLEAR", title = "ACH_FIRST_CLEAR", icon = "star_full" },
    cleanSweep = { id = "ACH_CLEAN_SWEEP", title = "ACH_CLEAN_SWEEP", icon = "star_full" },
    threeStars = { id = "ACH_THREE_STARS", title = "ACH_THREE_STARS", icon = "star_full" },
    allLevels = { id = "ACH_ALL_LEVELS", title = "ACH_ALL_LEVELS", icon = "star_full" },
}
-- The order they are checked and reported in.
achievementOrder = { "firstShot", "firstClear", "cleanSweep", "threeStars", "allLevels" }
