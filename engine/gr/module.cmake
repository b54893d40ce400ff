# The renderer: the abstract context, its resources and value types, the
# effect-file reader, and the OpenGL ES 2 back end (gles2/).
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
tessel_module(gr DEPS tessel_img tessel_io tessel_math tessel_lang LIBS PkgConfig::GLESV2)
