cmake_minimum_required(VERSION 3.25)
# Checks that each folder includes only the folders it may call (calls go downwards), so that a
# wrong include is caught even where the linker would not notice it.
# Run as: cmake -DSOURCE_DIR=<repository root> -P check_layering.cmake

# Folders each folder may include besides its own.
set(allowed_common "")
set(allowed_probe common)
set(allowed_target probe common)
set(allowed_loader target probe common)
set(allowed_files common)
set(allowed_optionbytes target loader probe common)
set(allowed_flash loader target files optionbytes probe common)
set(allowed_automode flash optionbytes files loader target probe common)
set(allowed_ui automode flash optionbytes files loader target probe common)
set(allowed_app ui automode flash optionbytes files loader target probe common)

# The simulator and the target programs share only these headers with the program.
set(shared_headers common/vortin_driver.h common/vortin_commands.h common/hw_constants.h common/file_version.h)
set(shared_sim ${shared_headers} common/hw_flash.h common/storage_info_layout.h)
set(shared_firmware common/hw_constants.h common/hw_flash.h common/storage_info_layout.h)

set(folders common probe target loader files optionbytes flash automode ui app sim firmware)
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
          list(APPEND violations "${source}: Qt header <${header}> outside ui/")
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

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that break the layering:\n  ${text}")
endif()
message(STATUS "layering: every include goes downwards")
