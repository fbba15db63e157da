# velloran_add_test(<name> <source>... LIBS <target>...)
# Builds one Qt Test program and registers it with CTest. Every test runs
# offscreen with its own XDG folders, so no test touches the user's settings.
function(velloran_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    VELLORAN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    VELLORAN_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    VELLORAN_SCHEMA="${PROJECT_SOURCE_DIR}/database/schema.sql")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/run;HOME=${home}")
  file(MAKE_DIRECTORY ${home}/config ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
