# Shared settings for Orv's own targets: warnings, include root, export name.

function(orv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ORV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orv_library(NAME <name> SOURCES ... DEPS ...): one subsystem library, installed and exported
# as Orv::<name>; includes are rooted at src/.
function(orv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(orv_${name} ${ARG_SOURCES})
  add_library(Orv::${name} ALIAS orv_${name})
  set_target_properties(orv_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME orv_${name})
  target_include_directories(orv_${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orv>)
  target_link_libraries(orv_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orv_warnings(orv_${name})
  set_property(GLOBAL APPEND PROPERTY ORV_EXPORTED_TARGETS orv_${name})
endfunction()
