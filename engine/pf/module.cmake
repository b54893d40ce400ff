# Platform services: device data, locale, settings and user defaults,
# alerts and text input, launcher, store, notifications, motion, the web
# view with its script bridge and the video player. Their Linux parts live
# in engine/pf/linux/.
# duktape is Debian's source built with its execution timeout check (cmake/Duktape.cmake).
tessel_module(pf DEPS tessel_framework tessel_lua tessel_util tessel_net tessel_io tessel_lang
              LIBS PkgConfig::SDL2 duktape_page)
