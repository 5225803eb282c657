cmake_minimum_required(VERSION 3.25)
# Turns raw images into C++ array initialisers: fills a template's @<VAR>_BYTES@ (the bytes as
# "0x12, 0x34, ...") and @<VAR>_SIZE@ (the byte count) for each input.
# Run as: cmake -DTEMPLATE=<file.in> -DOUTPUT=<file> -DINPUTS=<a.bin;b.bin> -DVARIABLES=<A;B>
#         -P embed_binary.cmake

foreach(required TEMPLATE OUTPUT INPUTS VARIABLES)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_binary: ${required} is not set")
  endif()
endforeach()
list(LENGTH INPUTS input_count)
list(LENGTH VARIABLES variable_count)
if(NOT input_count EQUAL variable_count)
  message(FATAL_ERROR "embed_binary: ${input_count} inputs but ${variable_count} variable names")
endif()

math(EXPR last "${input_count} - 1")
foreach(index RANGE ${last})
  list(GET INPUTS ${index} input)
  list(GET VARIABLES ${index} variable)
  file(SIZE ${input} size)
  if(size EQUAL 0)
    # An empty array would not compile, and an empty image is a broken build anyway.
    message(FATAL_ERROR "embed_binary: ${input} is empty")
  endif()
  file(READ ${input} hex HEX)
  # Sixteen bytes a line.
  string(LENGTH "${hex}" length)
  set(lines "")
  foreach(start RANGE 0 ${length} 32)
    string(SUBSTRING "${hex}" ${start} 32 chunk)
    if(NOT chunk STREQUAL "")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${chunk}")
      string(STRIP "${line}" line)
      list(APPEND lines "${line}")
    endif()
  endforeach()
  list(JOIN lines "\n    " bytes)
  set(${variable}_BYTES "${bytes}")
  set(${variable}_SIZE ${size})
endforeach()

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
# configure_file leaves an unchanged output untouched; touch it so that the build sees it as done.
file(TOUCH_NOCREATE ${OUTPUT})
