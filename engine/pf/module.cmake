# Platform services: device data, locale, settings and user defaults,
# alerts and text input, launcher, store, notifications, motion, the web
# view with its script bridge and the video player. Their Linux parts live
# in engine/pf/linux/.
# duktape is Debian's source built with its execution timeout check (cmake/Duktape.cmake).
# Real pages run in WPE WebKit with its shared-memory back end (engine/pf/webview/WpePort.cpp).
pkg_check_modules(WPE REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
# Video decodes with FFmpeg's libraries; its bytes come through our HTTP client.
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
tessel_module(pf DEPS tessel_framework tessel_audio tessel_lua tessel_util tessel_net tessel_io tessel_lang
              LIBS PkgConfig::SDL2 PkgConfig::WPE duktape_page PkgConfig::AVFORMAT PkgConfig::AVCODEC PkgConfig::SWSCALE
                   PkgConfig::SWRESAMPLE PkgConfig::AVUTIL)
