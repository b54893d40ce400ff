# Packs a folder of plain sources into the build's bundle as encrypted data
# files (`tessel datapack data`, with the build's data-file key). The
# packed files are outputs of the build, made again when a source changes;
# the repository keeps only the plain sources.
#
#   tessel_pack_data(TARGET name SOURCE_DIR dir DESTINATION dir [PATTERNS *.lua ...])
#
# Every file below SOURCE_DIR that matches one of PATTERNS (default *.lua)
# lands at the same relative path below DESTINATION. The target is built
# with ALL; add it as a dependency of what reads the bundle.
function(tessel_pack_data)
  cmake_parse_arguments(P "" "TARGET;SOURCE_DIR;DESTINATION" "PATTERNS" ${ARGN})
  if(NOT P_PATTERNS)
    set(P_PATTERNS *.lua)
  endif()
  set(globs "")
  foreach(pattern ${P_PATTERNS})
    list(APPEND globs ${P_SOURCE_DIR}/${pattern})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${P_SOURCE_DIR} ${globs})
  list(SORT sources)
  set(outputs "")
  foreach(relative ${sources})
    set(output ${P_DESTINATION}/${relative})
    get_filename_component(folder ${output} DIRECTORY)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND tessel_cli datapack data ${P_SOURCE_DIR}/${relative} ${output}
      DEPENDS ${P_SOURCE_DIR}/${relative} tessel_cli
      COMMENT "Packing ${relative}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${P_TARGET} ALL DEPENDS ${outputs})
endfunction()
