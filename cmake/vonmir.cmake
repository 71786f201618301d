# Build helpers shared by every area. Each area's CMakeLists.txt names its libraries with vonmir_area_library
# (platform stand-ins with vonmir_platform_library) and its test programs with vonmir_test; the layer check at
# the end of the top CMakeLists.txt reads the libraries.

# Sources from a list of files and folders: a folder (ending in "/") stands for its *.cc and *.c files, and the
# files named after EXCLUDE are left out (they belong to another library of the same folder).
function(vonmir_collect_sources out)
  cmake_parse_arguments(C "" "" "ITEMS;EXCLUDE" ${ARGN})
  set(sources)
  foreach(item IN LISTS C_ITEMS)
    cmake_path(ABSOLUTE_PATH item NORMALIZE)
    if(item MATCHES "/$")
      file(GLOB found CONFIGURE_DEPENDS ${item}*.cc ${item}*.c)
      list(APPEND sources ${found})
    else()
      list(APPEND sources ${item})
    endif()
  endforeach()
  foreach(item IN LISTS C_EXCLUDE)
    cmake_path(ABSOLUTE_PATH item NORMALIZE)
    list(REMOVE_ITEM sources ${item})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The Qt headers most widget code includes; before any other (Xlib's macros would break them).
set(VONMIR_QT_PCH <QApplication> <QEvent> <QObject> <QPainter> <QString> <QTimer> <QWidget>)

# The library whose precompiled Qt headers the widget libraries share: one build of them instead of one each
# (about ten seconds apiece).
function(vonmir_qt_pch_host)
  if(TARGET vonmir_qt_pch)
    return()
  endif()
  set(host ${CMAKE_BINARY_DIR}/qt_pch_host.cc)
  file(CONFIGURE OUTPUT ${host} CONTENT "// Only carries the precompiled Qt headers the widget libraries share.\n")
  add_library(vonmir_qt_pch STATIC EXCLUDE_FROM_ALL ${host})
  target_link_libraries(vonmir_qt_pch PRIVATE Qt5::Widgets)
  target_precompile_headers(vonmir_qt_pch PRIVATE ${VONMIR_QT_PCH})
endfunction()

# vonmir_area_library(NAME [SHARED] SOURCES files-or-folders/ ... [EXCLUDE ...] [PUBLIC_LIBS ...] [LIBS ...])
# A static, position-independent library that becomes part of the client library vonmircore. PUBLIC_LIBS are
# what its headers include, LIBS what only its sources include. It needs a place in VONMIR_LAYERS.
# SHARED: a shared library beside the client library, which links it, for code the process must hold once though
# a platform library uses it too (the SQLite engine); it exports only its own names, not those of what it links.
function(vonmir_area_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;EXCLUDE;LIBS;PUBLIC_LIBS" ${ARGN})
  vonmir_collect_sources(sources ITEMS ${A_SOURCES} EXCLUDE ${A_EXCLUDE})
  if(A_SHARED)
    add_library(${name} SHARED ${sources})
    target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
    set_property(GLOBAL APPEND PROPERTY VONMIR_SHARED_AREAS ${name})
  else()
    add_library(${name} STATIC ${sources})
    set_property(GLOBAL APPEND PROPERTY VONMIR_CORE_AREAS ${name})
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  # Qt's widget headers, parsed once per C++ library of several files.
  list(LENGTH sources source_count)
  set(c_sources ${sources})
  list(FILTER c_sources INCLUDE REGEX "\\.c$")
  if(source_count GREATER 2 AND NOT c_sources AND ("Qt5::Widgets" IN_LIST A_PUBLIC_LIBS OR "Qt5::Widgets" IN_LIST A_LIBS))
    vonmir_qt_pch_host()
    target_precompile_headers(${name} REUSE_FROM vonmir_qt_pch)
  endif()
endfunction()

# vonmir_platform_library(NAME SOURCES ... [PUBLIC_LIBS ...] [LIBS ...])
# A shared stand-in for an outside platform library, outside vonmircore. It needs a place in VONMIR_LAYERS
# too: beside the area that wraps it, so that only that area and the ones above it can link it.
function(vonmir_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  vonmir_collect_sources(sources ITEMS ${A_SOURCES})
  add_library(${name} SHARED ${sources})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY VONMIR_PLATFORM_LIBRARIES ${name})
endfunction()

# The program whose precompiled headers the test programs share: built with their options, so that the compiler
# accepts its headers for theirs.
function(vonmir_test_pch_host name libs)
  if(TARGET ${name})
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/testing/pch_host.cc)
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gmock Threads::Threads)
  # The options every test program gets, whatever it links (-fPIC as Qt asks, -pthread as threading libraries
  # ask): the shared precompiled headers are only taken where they match.
  target_compile_options(${name} PRIVATE -fPIC -pthread)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${name} PRIVATE -Og -g1)
  endif()
  set(headers <gtest/gtest.h> <gmock/gmock.h> <atomic> <chrono> <functional> <map> <memory> <mutex> <set> <string>
    <thread> <vector>)
  if(libs)
    list(APPEND headers ${VONMIR_QT_PCH})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# vonmir_test(NAME SOURCES files-or-folders/ ... LIBS ... [TIMEOUT seconds] [WHOLE_TIMEOUT seconds] [LABEL label])
# A GoogleTest program; each test case shows up in CTest on its own. A folder stands for its *_unittest.cc.
# Its standard error shows only when a test fails. One more entry, NAME.whole (label "whole"), runs the program
# whole, shuffled, twice: a case that leans on what another left behind, or leaves what the next one trips
# over, fails there although it passes alone. The limits are a few times what the program's longest case and its
# whole run take on a loaded machine (the test command's load beside other builds), so that a hang turns the run
# red within minutes: TIMEOUT for each case (120 s unless told), WHOLE_TIMEOUT for the whole run (600 s unless told).
function(vonmir_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WHOLE_TIMEOUT;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET vonmir_test_main)
    add_library(vonmir_test_main STATIC ${CMAKE_SOURCE_DIR}/testing/quiet_test_main.cc)
    target_link_libraries(vonmir_test_main PUBLIC GTest::gtest)
  endif()
  set(sources)
  foreach(item IN LISTS T_SOURCES)
    if(item MATCHES "/$")
      cmake_path(ABSOLUTE_PATH item NORMALIZE)
      file(GLOB found CONFIGURE_DEPENDS ${item}*_unittest.cc)
      list(APPEND sources ${found})
    else()
      list(APPEND sources ${item})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock vonmir_test_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Whatever shows a picture from outside asks the picture decoder, which the build puts beside the tests.
  add_dependencies(${name} vonmir_picture_decoder)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_WHOLE_TIMEOUT)
    set(T_WHOLE_TIMEOUT 600)
  endif()
  # Under a sanitizer a program runs several times slower, and a decode is given up only after ten times the
  # processor time (utility/picture_reader.h): each case, and the whole run, gets five times as long.
  if(VONMIR_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
    math(EXPR T_WHOLE_TIMEOUT "${T_WHOLE_TIMEOUT} * 5")
  endif()
  # Test code needs neither -O2 nor full debug information (line tables keep the stack traces): about half the
  # compile time of a test file.
  target_compile_options(${name} PRIVATE -fPIC -pthread)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${name} PRIVATE -Og -g1)
  endif()
  # GoogleTest and the standard library (and Qt's widget headers for widget tests), parsed once for all the
  # programs: a program of one file takes about half the time to compile with them.
  if("Qt5::Widgets" IN_LIST T_LIBS)
    vonmir_test_pch_host(vonmir_test_qt_pch Qt5::Widgets)
    target_precompile_headers(${name} REUSE_FROM vonmir_test_qt_pch)
  else()
    vonmir_test_pch_host(vonmir_test_pch "")
    target_precompile_headers(${name} REUSE_FROM vonmir_test_pch)
  endif()
  # Tests find the source tree's fixtures through this definition; widgets draw offscreen, with the tests' fonts.
  target_compile_definitions(${name} PRIVATE VONMIR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(environment QT_QPA_PLATFORM=offscreen ${VONMIR_TEST_ENVIRONMENT})
  set(labels)
  if(T_LABEL)
    set(labels LABELS ${T_LABEL})
  endif()
  # Listing the cases starts the whole program: on a loaded machine or under sanitizers that takes more than
  # the default five seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${labels})
  # The environment once the cases are known: the discovery's PROPERTIES keep only a list's first item.
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${environment_file} CONTENT "if(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")
endif()
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle --gtest_repeat=2 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  # The whole runs are the longest entries: started first, the higher limit before the lower, so that on few
  # cores none of them starts last and runs on alone.
  set_tests_properties(${name}.whole PROPERTIES TIMEOUT ${T_WHOLE_TIMEOUT} COST ${T_WHOLE_TIMEOUT}
    ENVIRONMENT "${environment}" LABELS "whole;${T_LABEL}")
endfunction()

# vonmir_uses_stalling_picture_decoder(TEST ...)
# Test programs whose slow pictures are made slow by a stall the test controls (testing/stalled_pictures.h): the
# tests' stalling decoder is built beside them, its path their STALLING_PICTURE_DECODER.
function(vonmir_uses_stalling_picture_decoder)
  foreach(test IN LISTS ARGN)
    add_dependencies(${test} vonmir_stalling_picture_decoder)
    target_compile_definitions(${test} PRIVATE
      STALLING_PICTURE_DECODER="$<TARGET_FILE:vonmir_stalling_picture_decoder>")
  endforeach()
endfunction()

# vonmir_check_layers(LAYERS "name: target target ..." ...)
# Stops the configure step when a library links one named after it in the layer list (its own layer's later
# libraries included, which keeps the graph free of cycles), or when an area or platform library has no place
# in the list. Only our own libraries are checked; outside packages (Qt, OpenSSL, libcurl) may be linked by any.
function(vonmir_check_layers)
  cmake_parse_arguments(L "" "" "LAYERS" ${ARGN})
  set(rank 0)
  set(placed)
  foreach(layer IN LISTS L_LAYERS)
    string(REGEX MATCH "^[^:]+" layer_name "${layer}")
    string(REGEX REPLACE "^[^:]+:" "" members "${layer}")
    separate_arguments(members UNIX_COMMAND "${members}")
    foreach(target IN LISTS members)
      if(NOT TARGET ${target})
        continue()  # an area that has no sources yet
      endif()
      set(rank_${target} ${rank})
      set(layer_${target} "${layer_name}")
      list(APPEND placed ${target})
      math(EXPR rank "${rank} + 1")
    endforeach()
  endforeach()

  get_property(areas GLOBAL PROPERTY VONMIR_CORE_AREAS)
  get_property(shared GLOBAL PROPERTY VONMIR_SHARED_AREAS)
  get_property(platform GLOBAL PROPERTY VONMIR_PLATFORM_LIBRARIES)
  set(problems)
  foreach(target IN LISTS areas shared platform)
    if(NOT DEFINED rank_${target})
      list(APPEND problems "${target} has no layer: add it to VONMIR_LAYERS in the top CMakeLists.txt")
    endif()
  endforeach()
  foreach(target IN LISTS placed)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(DEFINED rank_${item} AND NOT rank_${item} LESS rank_${target})
        list(APPEND problems "${target} (${layer_${target}}) links ${item} (${layer_${item}}), which is not below it")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "Layer check failed:\n  ${problems}\nA lower layer offers a hook that the upper one "
      "installs (see biz/im/im_login_hooks.h) instead of linking upward.")
  endif()
endfunction()

# The client library: every area library, whole, so that static initialisers of each area run at load.
function(vonmir_finish_core)
  get_property(areas GLOBAL PROPERTY VONMIR_CORE_AREAS)
  if(NOT areas)
    return()
  endif()
  set(entry ${CMAKE_SOURCE_DIR}/vonmirgov_dll/vonmircore_entry.cc)
  if(NOT EXISTS ${entry})
    # Written only when it differs, so that a new configure step does not make the library link again.
    set(entry ${CMAKE_BINARY_DIR}/vonmircore_empty.cc)
    file(CONFIGURE OUTPUT ${entry} CONTENT "// The client library's entry lands with the client shell.\n")
  endif()
  add_library(vonmircore SHARED ${entry})
  # Each archive whole exactly once; areas also reach each other through their own link lists, which the
  # plain listing after the group satisfies (and it brings their outside libraries).
  set(whole)
  foreach(area IN LISTS areas)
    list(APPEND whole "$<TARGET_FILE:${area}>")
  endforeach()
  # The shared areas are linked, not taken in: the platform libraries load the same copy.
  get_property(shared GLOBAL PROPERTY VONMIR_SHARED_AREAS)
  target_link_libraries(vonmircore PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive ${areas} ${shared})
  set_target_properties(vonmircore PROPERTIES PREFIX "" OUTPUT_NAME vonmircore)
endfunction()

# vonmir_companion_program(NAME SOURCES ... LIBS ...)
# One of the programs shipped beside the client library (launcher, updater, network tester). It may link, of
# our own libraries, only those that vonmir_check_companions allows; outside packages freely.
function(vonmir_companion_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_property(GLOBAL APPEND PROPERTY VONMIR_COMPANION_PROGRAMS ${name})
endfunction()

# vonmir_companion_module(NAME SOURCES ... LIBS ...)
# A library shipped beside the client library that the launcher loads in place of it (the cache cleaner):
# named without a prefix, as installed, and held to the companion programs' rule.
function(vonmir_companion_module name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "")
  set_property(GLOBAL APPEND PROPERTY VONMIR_COMPANION_PROGRAMS ${name})
endfunction()

# vonmir_companion_library(NAME SOURCES ... LIBS ...)
# A program's own code in a static library, so that its tests run the same code; held to the same rule as
# the program, and allowed to it.
function(vonmir_companion_library name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${P_SOURCES})
  target_link_libraries(${name} PUBLIC ${P_LIBS})
  set_target_properties(${name} PROPERTIES VONMIR_COMPANION_PART ON)
endfunction()

# vonmir_check_companions(ALLOWED target ...)
# Stops the configure step when a companion program reaches, directly or through what it links, one of our
# own targets outside ALLOWED (the client library, a platform stand-in, a library of a higher layer), or a
# file of the build tree given by path. Imported targets are outside packages and pass.
function(vonmir_check_companions)
  cmake_parse_arguments(C "" "" "ALLOWED" ${ARGN})
  get_property(programs GLOBAL PROPERTY VONMIR_COMPANION_PROGRAMS)
  set(problems)
  foreach(program IN LISTS programs)
    set(seen)
    set(queue ${program})
    while(queue)
      list(POP_FRONT queue target)
      set(links)
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${target} ${property})
        if(items)
          list(APPEND links ${items})
        endif()
      endforeach()
      foreach(item IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${item})
        if(TARGET ${item})
          get_target_property(imported ${item} IMPORTED)
          if(imported)
            continue()
          endif()
          get_target_property(part ${item} VONMIR_COMPANION_PART)
          if(NOT part AND NOT item IN_LIST C_ALLOWED)
            if(target STREQUAL program)
              list(APPEND problems "${program} links ${item}")
            else()
              list(APPEND problems "${program} reaches ${item} through ${target}")
            endif()
          endif()
          list(APPEND queue ${item})
        elseif(item MATCHES "^${CMAKE_BINARY_DIR}/" OR item MATCHES "vonmircore")
          list(APPEND problems "${program} links the built file ${item}")
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "Companion check failed:\n  ${problems}\nThe companion programs link only: ${C_ALLOWED}.")
  endif()
endfunction()
