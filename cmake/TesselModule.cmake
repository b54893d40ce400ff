# One static library per engine module (engine/<name>/, sub-folders
# included, tests/ excluded) and one test binary per module built from
# engine/<name>/tests/*.cpp, registered with CTest under the label <name>.
#
#   tessel_module(lang)
#   tessel_module(io DEPS tessel_lang LIBS PkgConfig::ARCHIVE)
#   tessel_module(io TEST_LIBS tessel_testing)
#   tessel_module(audio SERIAL_TESTS Suite.Name)   # runs alone: it keeps real time
#   tessel_module(game WHOLE_ARCHIVE)
#   tessel_module(core DIR ${CMAKE_CURRENT_SOURCE_DIR}/core PREFIX pemberlock LABEL pemberlock)
#
# WHOLE_ARCHIVE: the module's classes register themselves from static
# initialisers that nothing else references, so every program linking the
# module takes all of its objects (the archive is tessel_<name>_archive,
# reached only through tessel_<name>).
function(tessel_module name)
  cmake_parse_arguments(M "WHOLE_ARCHIVE" "DIR;PREFIX;LABEL" "DEPS;LIBS;TEST_LIBS;SERIAL_TESTS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  endif()
  if(NOT M_PREFIX)
    set(M_PREFIX tessel)
  endif()
  if(NOT M_LABEL)
    set(M_LABEL ${name})
  endif()
  set(target ${M_PREFIX}_${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  if(srcs AND M_WHOLE_ARCHIVE)
    add_library(${target}_archive STATIC ${srcs})
    tessel_unity(${target}_archive)
    target_link_libraries(${target}_archive PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  elseif(srcs)
    add_library(${target} STATIC ${srcs})
    tessel_unity(${target})
    target_link_libraries(${target} PUBLIC ${M_DEPS} ${M_LIBS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${M_DEPS} ${M_LIBS} Threads::Threads)
  endif()

  if(TESSEL_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${M_DIR}/tests/*.cpp)
    if(tests)
      set(test_target ${target}_tests)
      add_executable(${test_target} ${tests})
      target_link_libraries(${test_target} PRIVATE ${target} ${M_TEST_LIBS}
                            tessel_testing GTest::gtest GTest::gmock tessel_test_main)
      tessel_test_program(${test_target})
      gtest_discover_tests(${test_target}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${TESSEL_TEST_DISCOVERY_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES LABELS ${M_LABEL})
      if(M_SERIAL_TESTS)
        # Discovered tests exist only when CTest runs; a later include file
        # marks these once they do.
        set(serial_file ${CMAKE_CURRENT_BINARY_DIR}/${test_target}_serial.cmake)
        file(WRITE ${serial_file} "set_tests_properties(${M_SERIAL_TESTS} PROPERTIES RUN_SERIAL TRUE)\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${serial_file})
      endif()
    endif()
  endif()
endfunction()
