# Build helpers shared by every folder.

# hx_platform_library(NAME DEPS...): one static platform library from the sources of the current folder.
function(hx_platform_library name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR})
  set(deps "")
  foreach(dep ${ARGN})
    # Platform libraries are linked whole into the shared library one by one, so only the outside
    # libraries are passed on here.
    if(TARGET ${dep} AND NOT dep MATCHES "^hx_")
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps} PRIVATE hx_options)
  set(HX_PLATFORM_LIBS ${HX_PLATFORM_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# hx_library_sources(): adds the sources of the current folder to the shared library.
function(hx_library_sources)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  target_sources(HXCtrlBase32U PRIVATE ${srcs})
endfunction()

# hx_add_test(NAME SOURCES...): one GoogleTest program, registered test by test with CTest.
function(hx_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE HXCtrlBase32U hx_testing hx_options GTest::gtest GTest::gmock
                                        GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# hx_add_folder_tests(DIR PREFIX): one test program per *_test.cpp below DIR (recursively).
function(hx_add_folder_tests dir prefix)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(tests)
    string(REPLACE "/" "_" tname "${prefix}")
    hx_add_test(${tname}_tests ${tests})
  endif()
endfunction()

# hx_add_fuzz_replays(): every fuzz target also builds as a plain program that replays its seed corpus, and
# runs as a test, so the ordinary (sanitized) test build covers every seed.
function(hx_add_fuzz_replays)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name}_replay ${src} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE HXCtrlBase32U hx_testing hx_options)
    add_test(NAME ${name}_seeds COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endforeach()
endfunction()
