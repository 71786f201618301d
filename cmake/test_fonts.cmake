# The fonts every test sees: those of the font packages tools/setup.sh installs and the client's bundled fonts,
# nothing else of the machine's. A fontconfig configuration of the build's own lists them (the package files linked
# into one folder, as a package folder may hold another package's fonts), with its cache in the build folder.
# VONMIR_TEST_ENVIRONMENT carries it to the test entries: a test's text then measures and draws the same on a
# machine set up by the set-up alone and on one with many more fonts.

set(VONMIR_TEST_FONTS_DIR ${CMAKE_BINARY_DIR}/test_fonts)
set(VONMIR_TEST_FONTS_CONF ${VONMIR_TEST_FONTS_DIR}/fonts.conf)

file(STRINGS ${CMAKE_SOURCE_DIR}/tools/setup.sh setup_lines REGEX "^[ \t]+[a-z0-9]")
set(font_packages)
foreach(line IN LISTS setup_lines)
  string(REGEX MATCHALL "(^|[ \t])fonts-[a-z0-9.+-]+" found "${line}")
  foreach(package IN LISTS found)
    string(STRIP "${package}" package)
    list(APPEND font_packages ${package})
  endforeach()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/setup.sh)

set(font_files)
foreach(package IN LISTS font_packages)
  execute_process(COMMAND dpkg-query -L ${package} OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(WARNING "Font package ${package} is not installed (tools/setup.sh installs it): tests lack its fonts")
    continue()
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  foreach(path IN LISTS listed)
    if(path MATCHES "^/usr/share/fonts/(truetype|opentype|type1)/.*\\.(ttf|ttc|otf|pfb)$")
      list(APPEND font_files ${path})
    endif()
  endforeach()
endforeach()

set(linked ${VONMIR_TEST_FONTS_DIR}/fonts)
file(REMOVE_RECURSE ${linked})
file(MAKE_DIRECTORY ${linked})
foreach(path IN LISTS font_files)
  get_filename_component(name ${path} NAME)
  file(CREATE_LINK ${path} ${linked}/${name} SYMBOLIC)
endforeach()

file(WRITE ${VONMIR_TEST_FONTS_CONF}.in [=[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- Made by the configure step (cmake/test_fonts.cmake): the tests' fonts and nothing else. -->
<fontconfig>
  <dir>@linked@</dir>
  <dir>@CMAKE_SOURCE_DIR@/resources/fonts</dir>
  <cachedir>@VONMIR_TEST_FONTS_DIR@/cache</cachedir>
  <!-- A family it does not know, an empty one too, comes out as the one for text, not whichever sorts best. -->
  <match target="pattern">
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>WenQuanYi Micro Hei</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>WenQuanYi Micro Hei Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
]=])
configure_file(${VONMIR_TEST_FONTS_CONF}.in ${VONMIR_TEST_FONTS_CONF} @ONLY)
file(REMOVE ${VONMIR_TEST_FONTS_CONF}.in)

# The cache made once at build time, not by dozens of test processes at once.
find_program(VONMIR_FC_CACHE fc-cache)
if(VONMIR_FC_CACHE)
  add_custom_command(OUTPUT ${VONMIR_TEST_FONTS_DIR}/cache.stamp
    COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${VONMIR_TEST_FONTS_CONF} ${VONMIR_FC_CACHE}
    COMMAND ${CMAKE_COMMAND} -E touch ${VONMIR_TEST_FONTS_DIR}/cache.stamp
    DEPENDS ${VONMIR_TEST_FONTS_CONF} ${font_files}
    COMMENT "Caching the tests' fonts")
  add_custom_target(vonmir_test_fonts ALL DEPENDS ${VONMIR_TEST_FONTS_DIR}/cache.stamp)
endif()

set(VONMIR_TEST_ENVIRONMENT FONTCONFIG_FILE=${VONMIR_TEST_FONTS_CONF})

# vonmir_test_environment(test ...)
# Gives entries added with add_test the tests' environment (vonmir_test's entries have it already).
function(vonmir_test_environment)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${VONMIR_TEST_ENVIRONMENT})
endfunction()

# The tests' fontconfig lists no font of the machine's beyond the set-up's, and a family it does not know (an empty
# one too) comes out as the text font.
add_test(NAME FontCheck.TestsSeeOnlyTheProjectsFonts
  COMMAND sh -c "fc-list --format '%{file}\\n' | grep -v -e \"^$1/\" -e \"^$2/\" && exit 1; [ \"$(fc-match --format '%{family[0]}' '')\" = 'WenQuanYi Micro Hei' ]"
    check ${linked} ${CMAKE_SOURCE_DIR}/resources/fonts)
vonmir_test_environment(FontCheck.TestsSeeOnlyTheProjectsFonts)
