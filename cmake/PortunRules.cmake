# portun_add_rule_library(<target> RULES <file>... [NO_STANDARD])
#
# A user table library built from rules files: portun-rules writes its C
# source, and the project's C compiler builds it for the project's target,
# named as the converter loads it (libkvrtusrt.so, kvrtusrt.dll). Like
# `portun-rules build`, it starts from the standard rules unless NO_STANDARD
# is given. The program is the target portun-rules when the project has one,
# else PORTUN_RULES_PROGRAM, found along PATH by default. Put the library
# beside portunc to use it.
function(portun_add_rule_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_STANDARD" "" "RULES")
  if(NOT arg_RULES)
    message(FATAL_ERROR "portun_add_rule_library(${target}): no RULES given")
  endif()
  if(TARGET portun-rules)
    set(program portun-rules)
  else()
    find_program(PORTUN_RULES_PROGRAM portun-rules REQUIRED)
    set(program "${PORTUN_RULES_PROGRAM}")
  endif()
  set(options "")
  if(arg_NO_STANDARD)
    set(options --no-standard)
  endif()
  # Relative names from the folder the program runs in: a cross-built
  # program under an emulator may not see the host's absolute names.
  set(rules "")
  set(depends "")
  foreach(file ${arg_RULES})
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${file}")
    list(APPEND rules "${relative}")
    list(APPEND depends "${file}")
  endforeach()
  add_custom_command(OUTPUT "${target}.c" "${target}.def"
    COMMAND ${program} source ${options} ${rules} -o "${target}.c" --exports "${target}.def"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    DEPENDS ${depends} ${program}
    COMMENT "Writing the rule tables of ${target}"
    VERBATIM)
  add_library(${target} MODULE "${CMAKE_CURRENT_BINARY_DIR}/${target}.c")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME kvrtusrt C_VISIBILITY_PRESET hidden)
  if(WIN32)
    # The five tables by ordinal and by name, as the standard library has them.
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
endfunction()
