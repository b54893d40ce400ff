# Analytics to the cloud: the event queue and the log listener on the
# engine's analytics fan-out, the messages (generated from
# analyticsevents.proto at build time for the lite runtime, never committed),
# the dispatcher with the stored-logs file and the session manager.
find_package(ZLIB REQUIRED)
find_package(Protobuf REQUIRED)
set(qcs_analytics_gen ${CMAKE_BINARY_DIR}/generated)
set(qcs_analytics_pb ${qcs_analytics_gen}/cloud/analytics/analyticsevents.pb)
add_custom_command(
  OUTPUT ${qcs_analytics_pb}.cc ${qcs_analytics_pb}.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qcs_analytics_gen}
  COMMAND protobuf::protoc --cpp_out=${qcs_analytics_gen} -I${PROJECT_SOURCE_DIR} cloud/analytics/analyticsevents.proto
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/analytics/analyticsevents.proto protobuf::protoc
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Generating the analytics messages"
  VERBATIM)
add_library(qcs_analytics_messages STATIC ${qcs_analytics_pb}.cc)
# Generated code: its warnings are the compiler's business, not ours.
set_source_files_properties(${qcs_analytics_pb}.cc PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(qcs_analytics_messages SYSTEM PUBLIC ${qcs_analytics_gen} ${Protobuf_INCLUDE_DIRS})
target_link_libraries(qcs_analytics_messages PUBLIC protobuf::libprotobuf-lite)
tessel_module(analytics DIR ${CMAKE_CURRENT_SOURCE_DIR}/analytics PREFIX qcs LABEL cloud
              DEPS qcs_core qcs_analytics_messages tessel_pf tessel_io tessel_lang
              LIBS ZLIB::ZLIB
              TEST_LIBS tessel_testing_cloud)
