# Cross-building programs that run on the target. The project's compiler is the host's, so the
# cross compiler is driven through custom commands: none of the host's flags (sanitizers, -fPIE,
# the project's compile options) reach a target program.
#
# dravil_add_target_program(NAME <name>
#                           CPU <cortex-m0|cortex-m3|cortex-m4|cortex-m7>
#                           SOURCES <file>...            # .c and .S, relative to the calling folder
#                           LINKER_SCRIPT <file>
#                           [DEFINES <NAME[=value]>...]
#                           [LINK_OPTIONS <option>...]   # more linker options (-Wl,--defsym=...)
#                           [OUTPUT_DIR <dir>]           # default: the calling folder's build folder
#                           [OUTPUT_NAME <file>]         # default: <name>.elf
#                           [BINARY])                    # also a raw image, <name>.bin
#
# Adds the target <name>, built by default, and sets on it the properties DRAVIL_ELF_FILE and,
# with BINARY, DRAVIL_BIN_FILE (absolute paths). Objects, dependency files, the link map and the
# raw image stay in <build folder>/<name>.dir/. Each output is rebuilt when a source, a header it
# includes or the linker script changes.

get_filename_component(dravil_cross_dir ${ARM_NONE_EABI_GCC} DIRECTORY)
find_program(ARM_NONE_EABI_OBJCOPY arm-none-eabi-objcopy HINTS ${dravil_cross_dir} REQUIRED)

# Flags shared by compiling and linking. Soft float everywhere: no target program may depend on
# an FPU, which not every core of a family has.
function(dravil_target_cpu_flags cpu out)
  set(known cortex-m0 cortex-m3 cortex-m4 cortex-m7)
  if(NOT cpu IN_LIST known)
    message(FATAL_ERROR "dravil_add_target_program: CPU must be one of ${known}, not '${cpu}'")
  endif()
  set(${out} -mthumb -mcpu=${cpu} -mfloat-abi=soft PARENT_SCOPE)
endfunction()

set(dravil_firmware_cmake_dir ${CMAKE_CURRENT_LIST_DIR})

function(dravil_add_target_program)
  cmake_parse_arguments(ARG "BINARY" "NAME;CPU;LINKER_SCRIPT;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;DEFINES;LINK_OPTIONS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dravil_add_target_program: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required NAME CPU LINKER_SCRIPT SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "dravil_add_target_program: ${required} is missing")
    endif()
  endforeach()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${ARG_NAME}.elf)
  endif()

  dravil_target_cpu_flags(${ARG_CPU} cpu_flags)
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.dir)
  get_filename_component(linker_script ${ARG_LINKER_SCRIPT} ABSOLUTE)
  set(elf ${ARG_OUTPUT_DIR}/${ARG_OUTPUT_NAME})
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})

  # There is no C library: the compiler must not turn copy and fill loops into memcpy/memset calls.
  set(compile_flags ${cpu_flags} -Os -g -std=c11 -ffreestanding -fno-common -ffunction-sections -fdata-sections
      -fno-unwind-tables -fno-asynchronous-unwind-tables -fno-tree-loop-distribute-patterns
      -Wall -Wextra -Werror -I${CMAKE_SOURCE_DIR})
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND compile_flags -D${define})
  endforeach()

  set(objects "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    # Objects are named after the source's path in the repository, so that sources of the same
    # name in different folders do not collide.
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "../" "up/" relative "${relative}")
    set(object ${work_dir}/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${ARM_NONE_EABI_GCC} ${compile_flags} -MD -MF ${object}.d -MT ${object} -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Cross-compiling ${relative} for ${ARG_NAME}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  # libgcc for the helpers the compiler calls (division on Armv6-M); no C library, no start files.
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${ARM_NONE_EABI_GCC} ${cpu_flags} -nostdlib -nostartfiles -T ${linker_script}
            -Wl,--gc-sections -Wl,--fatal-warnings -Wl,-Map=${work_dir}/${ARG_NAME}.map
            ${ARG_LINK_OPTIONS} ${objects} -lgcc -o ${elf}
    DEPENDS ${objects} ${linker_script}
    COMMENT "Linking target program ${ARG_OUTPUT_NAME}"
    VERBATIM)
  set(outputs ${elf})

  if(ARG_BINARY)
    set(bin ${work_dir}/${ARG_NAME}.bin)
    add_custom_command(
      OUTPUT ${bin}
      COMMAND ${ARM_NONE_EABI_OBJCOPY} -O binary ${elf} ${bin}
      DEPENDS ${elf}
      COMMENT "Raw image ${ARG_NAME}.bin"
      VERBATIM)
    list(APPEND outputs ${bin})
  endif()

  add_custom_target(${ARG_NAME} ALL DEPENDS ${outputs})
  set_target_properties(${ARG_NAME} PROPERTIES DRAVIL_ELF_FILE ${elf})
  if(ARG_BINARY)
    set_target_properties(${ARG_NAME} PROPERTIES DRAVIL_BIN_FILE ${bin})
  endif()
endfunction()

# dravil_embed_images(<library> TEMPLATE <file.cpp.in> IMAGES <target>... VARIABLES <NAME>...):
# a static library of one generated source, the template with each target's raw image (BINARY) as
# the array initialiser @<NAME>_BYTES@ and its size @<NAME>_SIZE@.
function(dravil_embed_images library)
  cmake_parse_arguments(ARG "" "TEMPLATE" "IMAGES;VARIABLES" ${ARGN})
  set(inputs "")
  foreach(image IN LISTS ARG_IMAGES)
    get_target_property(bin ${image} DRAVIL_BIN_FILE)
    list(APPEND inputs ${bin})
  endforeach()
  get_filename_component(template ${ARG_TEMPLATE} ABSOLUTE)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${library}.cpp)
  set(embed_script ${dravil_firmware_cmake_dir}/embed_binary.cmake)
  string(REPLACE ";" "$<SEMICOLON>" input_list "${inputs}")
  string(REPLACE ";" "$<SEMICOLON>" variable_list "${ARG_VARIABLES}")
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${template} -DOUTPUT=${source} "-DINPUTS=${input_list}"
            "-DVARIABLES=${variable_list}" -P ${embed_script}
    DEPENDS ${inputs} ${template} ${embed_script}
    COMMENT "Embedding the images of ${library}"
    VERBATIM)
  add_library(${library} STATIC ${source})
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${library} PRIVATE dravil_root_include)
endfunction()
