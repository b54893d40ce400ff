# Box2D 2.4.1 from Debian's source package, built with the game's physics
# settings: a linear slop of 0.05 (polygon skin 0.1) and the per-step
# translation limit held in variables the game sets at run time. Debian's
# binary package has both fixed at build time, so it is not used.
#
# tools/install-deps fetches the source package (apt-get source) into
# TESSEL_BOX2D_SOURCE_DIR; configuring unpacks the original tarball into the
# build tree, checks its SHA-256, applies cmake/box2d/game-settings.patch
# (cmake/DebianSource.cmake) and the library `box2d_game` is linked
# statically. Nothing is downloaded here.
# The patch also mends b2Joint::Destroy, which read the joint after its
# destructor ran (undefined behaviour the sanitizer build stops at).
set(TESSEL_BOX2D_SOURCE_DIR "/usr/local/src/box2d" CACHE PATH
    "Folder holding Debian's box2d source package (box2d_2.4.1.orig.tar.gz); tools/install-deps puts it there")

tessel_debian_source(box2d TITLE Box2D FOLDER_SETTING TESSEL_BOX2D_SOURCE_DIR
                     PATCH "${CMAKE_SOURCE_DIR}/cmake/box2d/game-settings.patch" OUT box2d_src)

file(GLOB_RECURSE box2d_sources "${box2d_src}/src/*.cpp")
add_library(box2d_game STATIC ${box2d_sources})
target_include_directories(box2d_game SYSTEM PUBLIC "${box2d_src}/include")
target_include_directories(box2d_game PRIVATE "${box2d_src}/src")
# Third-party code: its own warnings are not ours to fix (CI turns ours into errors).
target_compile_options(box2d_game PRIVATE -w)
if(TESSEL_SANITIZE)
  # Box2D reads a joint's type right after running its destructor when it
  # frees it (b2Joint::Destroy): harmless, but the vptr check stops the
  # process on every destroyed joint. The other checks stay on.
  target_compile_options(box2d_game PRIVATE -fno-sanitize=vptr)
endif()
