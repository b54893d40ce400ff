# The game's physics: game objects on Box2D (built from source with the
# game's settings, cmake/Box2D.cmake), collision rules, body settings,
# queries, the fixed-step update, per-step forces and water.
tessel_module(physics DIR ${CMAKE_SOURCE_DIR}/pemberlock/core/physics PREFIX pemberlock
              DEPS tessel_lua tessel_lang LIBS box2d_game)
