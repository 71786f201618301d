# Build helpers shared by every area.

# vonmir_area_library(NAME SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A static, position-independent library that becomes part of the client library vonmircore.
function(vonmir_area_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY VONMIR_CORE_AREAS ${name})
endfunction()

# vonmir_test(NAME SOURCES ... LIBS ...)
# A GoogleTest program; each test case shows up in CTest on its own. Its standard error shows only when a
# test fails.
function(vonmir_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET vonmir_test_main)
    add_library(vonmir_test_main STATIC ${CMAKE_SOURCE_DIR}/testing/quiet_test_main.cc)
    target_link_libraries(vonmir_test_main PUBLIC GTest::gtest)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vonmir_test_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Tests find the source tree's fixtures through this definition; widgets draw offscreen.
  target_compile_definitions(${name} PRIVATE VONMIR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# The client library: every area library, whole, so that static initialisers of each area run at load.
function(vonmir_finish_core)
  get_property(areas GLOBAL PROPERTY VONMIR_CORE_AREAS)
  if(NOT areas)
    return()
  endif()
  set(entry ${CMAKE_SOURCE_DIR}/vonmirgov_dll/vonmircore_entry.cc)
  if(NOT EXISTS ${entry})
    set(entry ${CMAKE_BINARY_DIR}/vonmircore_empty.cc)
    file(WRITE ${entry} "// The client library's entry lands with the client shell.\n")
  endif()
  add_library(vonmircore SHARED ${entry})
  # Each archive whole exactly once; areas also reach each other through their own link lists, which the
  # plain listing after the group satisfies (and it brings their outside libraries).
  set(whole)
  foreach(area IN LISTS areas)
    list(APPEND whole "$<TARGET_FILE:${area}>")
  endforeach()
  target_link_libraries(vonmircore PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive ${areas})
  set_target_properties(vonmircore PROPERTIES PREFIX "" OUTPUT_NAME vonmircore)
endfunction()

# vonmir_glob_area(NAME [PUBLIC_LIBS ...] [LIBS ...] [TEST_LIBS ...])
# For folders that several people add to: the library takes every *.cc of the folder (and of srlz/ or other
# sub-folders listed in SUBDIRS), the test program every tests/*_unittest.cc.
function(vonmir_glob_area name)
  cmake_parse_arguments(A "" "" "PUBLIC_LIBS;LIBS;TEST_LIBS;SUBDIRS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub IN LISTS A_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cc)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  vonmir_area_library(${name} SOURCES ${sources} PUBLIC_LIBS ${A_PUBLIC_LIBS} LIBS ${A_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_unittest.cc)
  if(tests)
    vonmir_test(${name}_tests SOURCES ${tests} LIBS ${name} ${A_PUBLIC_LIBS} ${A_LIBS} ${A_TEST_LIBS})
  endif()
endfunction()
