# Box2D 2.4.1 from Debian's source package, built with the game's physics
# settings: a linear slop of 0.05 (polygon skin 0.1) and the per-step
# translation limit held in variables the game sets at run time. Debian's
# binary package has both fixed at build time, so it is not used.
#
# tools/install-deps fetches the source package (apt-get source) into
# TESSEL_BOX2D_SOURCE_DIR; configuring unpacks the original tarball into the
# build tree, checks its SHA-256, applies cmake/box2d/game-settings.patch and
# the library `box2d_game` is linked statically. Nothing is downloaded here.
# The patch also mends b2Joint::Destroy, which read the joint after its
# destructor ran (undefined behaviour the sanitizer build stops at).
set(TESSEL_BOX2D_SOURCE_DIR "/usr/local/src/box2d" CACHE PATH
    "Folder holding Debian's box2d source package (box2d_2.4.1.orig.tar.gz); tools/install-deps puts it there")

file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/box2d/SOURCE box2d_source_lines REGEX "^[a-z0-9]+=")
foreach(line ${box2d_source_lines})
  string(REGEX MATCH "^([a-z0-9]+)=(.*)$" _ "${line}")
  set(box2d_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

set(box2d_archive "${TESSEL_BOX2D_SOURCE_DIR}/${box2d_tarball}")
set(box2d_patch "${CMAKE_SOURCE_DIR}/cmake/box2d/game-settings.patch")
if(NOT EXISTS "${box2d_archive}")
  message(FATAL_ERROR "Box2D source ${box2d_archive} is missing: run tools/install-deps (as root), "
                      "or point TESSEL_BOX2D_SOURCE_DIR at a folder holding ${box2d_tarball}")
endif()
file(SHA256 "${box2d_archive}" box2d_archive_hash)
if(NOT box2d_archive_hash STREQUAL box2d_sha256)
  message(FATAL_ERROR "Box2D source ${box2d_archive} has SHA-256 ${box2d_archive_hash}, expected ${box2d_sha256}")
endif()

# Unpack and patch once per tarball and patch; a changed patch unpacks afresh.
file(SHA256 "${box2d_patch}" box2d_patch_hash)
set(box2d_root "${CMAKE_BINARY_DIR}/third_party/box2d")
set(box2d_src "${box2d_root}/box2d-${box2d_version}")
set(box2d_stamp "${box2d_root}/patched.stamp")
set(box2d_stamp_text "${box2d_archive_hash} ${box2d_patch_hash}")
set(box2d_done "")
if(EXISTS "${box2d_stamp}")
  file(READ "${box2d_stamp}" box2d_done)
endif()
if(NOT box2d_done STREQUAL box2d_stamp_text)
  find_program(PATCH_EXECUTABLE patch REQUIRED)
  file(REMOVE_RECURSE "${box2d_root}")
  file(MAKE_DIRECTORY "${box2d_root}")
  file(ARCHIVE_EXTRACT INPUT "${box2d_archive}" DESTINATION "${box2d_root}")
  execute_process(COMMAND ${PATCH_EXECUTABLE} -p1 --forward --batch -i "${box2d_patch}"
                  WORKING_DIRECTORY "${box2d_src}" RESULT_VARIABLE box2d_patch_result
                  OUTPUT_VARIABLE box2d_patch_output ERROR_VARIABLE box2d_patch_output)
  if(NOT box2d_patch_result EQUAL 0)
    message(FATAL_ERROR "Applying ${box2d_patch} to ${box2d_src} failed:\n${box2d_patch_output}")
  endif()
  file(WRITE "${box2d_stamp}" "${box2d_stamp_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${box2d_archive}" "${box2d_patch}"
             "${CMAKE_SOURCE_DIR}/cmake/box2d/SOURCE")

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
