# Natively GoogleTest comes from the system package; for Windows it is compiled
# with the cross compiler from the sources that the googletest package installs.
if(CMAKE_CROSSCOMPILING)
  find_path(VQ_GTEST_SOURCE_DIR CMakeLists.txt
    PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "GoogleTest source tree")
  if(NOT VQ_GTEST_SOURCE_DIR)
    message(FATAL_ERROR "GoogleTest sources not found; install the googletest package or set VQ_GTEST_SOURCE_DIR")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VQ_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# vq_add_test(NAME SOURCES ... LIBS ...): one test executable, linked with the
# test support (tests/common) and GoogleTest. A folder has as many as its tests
# need apart: a registry lock, an environment or replaced allocation hooks of
# their own. Natively every test case is its own ctest entry, so a failure
# names its case; under Wine, where starting a process costs far more, ctest
# runs each executable once.
function(vq_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vq_test_support GTest::gtest GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  else()
    gtest_discover_tests(${name}
      EXTRA_ARGS --gtest_brief=1
      NO_PRETTY_VALUES
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 900)
  endif()
endfunction()
