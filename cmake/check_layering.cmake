cmake_minimum_required(VERSION 3.25)
# Checks that each folder includes only the folders it may call (calls go downwards), so that a
# wrong include is caught even where the linker would not notice it; that only ui/ and app/ include
# Qt; and, given the link report the build writes (LINKS_FILE), that nothing in session/ or cli/
# links Qt.
# Run as: cmake -DSOURCE_DIR=<repository root> [-DLINKS_FILE=<build>/qt_free_links.txt] -P check_layering.cmake

# Folders each folder may include besides its own.
set(allowed_common "")
set(allowed_probe common)
set(allowed_target probe common)
set(allowed_loader target probe common)
set(allowed_files common)
set(allowed_optionbytes target loader probe common)
set(allowed_flash loader target files optionbytes probe common)
set(allowed_automode flash optionbytes files loader target probe common)
set(allowed_session automode flash optionbytes files loader target probe common)
set(allowed_ui session automode flash optionbytes files loader target probe common)
set(allowed_cli session automode flash optionbytes files loader target probe common)
set(allowed_app ui session automode flash optionbytes files loader target probe common)

# The simulator and the target programs share only these headers with the program.
set(shared_headers common/vortin_driver.h common/vortin_commands.h common/hw_constants.h common/file_version.h
    common/little_endian.h common/text_case.h)
# The simulator's tools read the simulator's configuration, a profile file, with the program's reader.
set(shared_sim ${shared_headers} common/hw_flash.h common/hw_xmem.h common/storage_info_layout.h common/ini_file.h)
set(shared_firmware common/hw_constants.h common/hw_flash.h common/hw_xmem.h common/storage_info_layout.h)

set(folders common probe target loader files optionbytes flash automode session ui cli app sim firmware)
set(qt_allowed ui app)

set(violations "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.c
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]+" top "${header}")
      if(header MATCHES "^Q[A-Za-z]+(/|$)|^Qt[A-Za-z]*/")
        if(NOT folder IN_LIST qt_allowed)
          list(APPEND violations "${source}: Qt header <${header}> outside ui/ and app/")
        endif()
        continue()
      endif()
      if(NOT top IN_LIST folders OR top STREQUAL folder)
        continue()
      endif()
      if(DEFINED shared_${folder})
        if(NOT header IN_LIST shared_${folder})
          list(APPEND violations "${source}: includes ${header}")
        endif()
      elseif(NOT top IN_LIST allowed_${folder})
        list(APPEND violations "${source}: includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(DEFINED LINKS_FILE)
  if(NOT EXISTS ${LINKS_FILE})
    list(APPEND violations "the link report ${LINKS_FILE} is missing")
  else()
    file(STRINGS ${LINKS_FILE} reports)
    if(NOT reports)
      list(APPEND violations "the link report names no target of session/ or cli/")
    endif()
    foreach(report IN LISTS reports)
      string(REGEX MATCH "^[^:]+" target "${report}")
      string(REGEX MATCHALL "[^ ]*Qt[0-9]*::[^ ]*|[^ ]*libQt[^ ]*" qt "${report}")
      if(qt)
        list(JOIN qt " " qt_text)
        list(APPEND violations "${target} links Qt: ${qt_text}")
      endif()
    endforeach()
  endif()
endif()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that break the layering:\n  ${text}")
endif()
message(STATUS "layering: every include goes downwards")
