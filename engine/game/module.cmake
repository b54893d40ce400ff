# The scene: entities, components, systems, the host, sprites and cameras;
# and the 2D assets: sprite sheets and their loaders, composite sprites,
# bitmap fonts and text groups.
# Component classes register themselves in the component factory from
# static initialisers, so the module is linked whole into every program.
tessel_module(game DEPS tessel_gr tessel_util tessel_io tessel_math tessel_lang WHOLE_ARCHIVE)
