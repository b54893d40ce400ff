# The original tarball of a Debian source package, unpacked and patched in
# the build tree. tools/install-deps fetches the package (apt-get source)
# into a folder; configuring checks the tarball's SHA-256 against
# cmake/<name>/SOURCE, unpacks it into third_party/<name> and applies the
# patch, again only when the tarball or the patch changed. Nothing is
# downloaded here.
#
#   tessel_debian_source(<name> TITLE <text> FOLDER_SETTING <cache variable>
#                        PATCH <patch> OUT <var>)
#
# reads the tarball from the folder the cache variable names and sets <var>
# to the unpacked tree (<package>-<version>).
function(tessel_debian_source name)
  cmake_parse_arguments(arg "" "TITLE;FOLDER_SETTING;PATCH;OUT" "" ${ARGN})
  set(source_file "${CMAKE_SOURCE_DIR}/cmake/${name}/SOURCE")
  file(STRINGS "${source_file}" lines REGEX "^[a-z0-9]+=")
  foreach(line ${lines})
    string(REGEX MATCH "^([a-z0-9]+)=(.*)$" _ "${line}")
    set(field_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()

  set(archive "${${arg_FOLDER_SETTING}}/${field_tarball}")
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "${arg_TITLE} source ${archive} is missing: run tools/install-deps (as root), "
                        "or point ${arg_FOLDER_SETTING} at a folder holding ${field_tarball}")
  endif()
  file(SHA256 "${archive}" archive_hash)
  if(NOT archive_hash STREQUAL field_sha256)
    message(FATAL_ERROR "${arg_TITLE} source ${archive} has SHA-256 ${archive_hash}, expected ${field_sha256}")
  endif()

  # Unpack and patch once per tarball and patch; a changed patch unpacks afresh.
  file(SHA256 "${arg_PATCH}" patch_hash)
  set(root "${CMAKE_BINARY_DIR}/third_party/${name}")
  set(src "${root}/${field_package}-${field_version}")
  set(stamp "${root}/patched.stamp")
  set(stamp_text "${archive_hash} ${patch_hash}")
  set(done "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" done)
  endif()
  if(NOT done STREQUAL stamp_text)
    find_program(PATCH_EXECUTABLE patch REQUIRED)
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}")
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${root}")
    execute_process(COMMAND ${PATCH_EXECUTABLE} -p1 --forward --batch -i "${arg_PATCH}"
                    WORKING_DIRECTORY "${src}" RESULT_VARIABLE patch_result
                    OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
      message(FATAL_ERROR "Applying ${arg_PATCH} to ${src} failed:\n${patch_output}")
    endif()
    file(WRITE "${stamp}" "${stamp_text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${archive}" "${arg_PATCH}" "${source_file}")
  set(${arg_OUT} "${src}" PARENT_SCOPE)
endfunction()
