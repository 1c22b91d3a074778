# zibbet_add_test(NAME <name> LABEL <core|gui|integration|...> SOURCES <files...>
#                 [LIBS <targets...>] [LINK_ONLY <targets...>] [TIMEOUT <seconds>])
# Builds one Qt Test executable and registers it with CTest, always offscreen so
# that the same run works on a machine without a display. The program's data
# folder (where unsaved chains are kept on a disconnect) lies in the build tree,
# never in the home folder of whoever runs the tests. LINK_ONLY builds the test
# on the given libraries (and Qt Test) alone instead of the core library and
# its fakes, so a test of a lower layer cannot lean on a higher one.
function(zibbet_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;LINK_ONLY" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_LINK_ONLY)
    target_link_libraries(${T_NAME} PRIVATE ${T_LINK_ONLY} Qt6::Test ${T_LIBS})
  else()
    target_link_libraries(${T_NAME} PRIVATE zibbettestsupport Qt6::Test ${T_LIBS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZIBBET_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR};XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-data")
endfunction()
