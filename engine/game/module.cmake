# The scene: entities, components, systems, the host, sprites and cameras;
# the 2D assets: sprite sheets and their loaders, composite sprites, bitmap
# and system fonts, text groups; the resources, their Lua object and scopes;
# the audio components of scenes.
# Component classes register themselves in the component factory from
# static initialisers, so the module is linked whole into every program.
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
tessel_module(game DEPS tessel_audio tessel_framework tessel_lua tessel_gr tessel_util tessel_io tessel_math tessel_lang
              LIBS PkgConfig::SDL2_TTF PkgConfig::FONTCONFIG WHOLE_ARCHIVE)
