# GoogleTest from the system's sources, built with this tree's compiler.
set(SVERKOL_GTEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${SVERKOL_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Under Wine every process start costs seconds, so each test executable is
# one ctest entry (no per-case discovery). On the windows build ctest starts
# it through CMAKE_CROSSCOMPILING_EMULATOR; the wine prefix is made once by
# the "wine-prefix" fixture before any test runs.
#   sverkol_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [LABELS l...]
#                    [TIMEOUT seconds])
# A test executable that runs longer than its timeout fails as hung, under
# its name. The default of 120 s is many times what each executable takes
# (at most about 20 s under Wine with the machine loaded, most under 5 s);
# give a longer one only to an executable measured to need it.
function(sverkol_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # The programs' caches (the content cache) in the build's own folders,
  # never the user's: natively here, under Wine in the build's prefix.
  if(CMAKE_CROSSCOMPILING)
    # A program that crashes under Wine ends with exit code 0 once Wine's
    # debugger has written its report: that report fails the test.
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      FAIL_REGULAR_EXPRESSION "wine: Unhandled ")
  else()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache-home")
  endif()
endfunction()

if(CMAKE_CROSSCOMPILING)
  set(SVERKOL_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  add_test(NAME wine-prefix COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh ${SVERKOL_WINEPREFIX})
  set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine-stop COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-prefix.sh ${SVERKOL_WINEPREFIX} --kill)
  set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
endif()
