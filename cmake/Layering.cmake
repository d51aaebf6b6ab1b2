# The layering, checked at every build (tools/check_layers.py): no folder includes one above
# it, and a folder's targets link only targets of the folders that its sources include. A
# fault fails the build.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# "folder target linked;targets" for every library and executable of the source tree's
# folders (aliases resolved); the check leaves out the folders it does not layer (tests/).
function(clerivo_layer_links directory out)
  set(lines "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(linked ${target} LINK_LIBRARIES)
    if(NOT linked)
      set(linked "")
    endif()
    set(resolved "")
    foreach(name IN LISTS linked)
      if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
          set(name ${aliased})
        endif()
      endif()
      list(APPEND resolved ${name})
    endforeach()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
    if(folder)
      string(APPEND lines "${folder} ${target} ${resolved}\n")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    clerivo_layer_links(${subdirectory} more)
    string(APPEND lines "${more}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(clerivo_check_layers)
  clerivo_layer_links(${PROJECT_SOURCE_DIR} lines)
  set(links ${PROJECT_BINARY_DIR}/layer-links.txt)
  file(CONFIGURE OUTPUT ${links} CONTENT "${lines}")
  set(folders app ui watch calibration storage assets platform)
  set(globs)
  foreach(folder IN LISTS folders)
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
         ${PROJECT_SOURCE_DIR}/${folder}/*.rc)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  set(checked ${PROJECT_BINARY_DIR}/layering.checked)
  add_custom_command(OUTPUT ${checked}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/check_layers.py ${PROJECT_SOURCE_DIR} --links ${links}
    COMMAND ${CMAKE_COMMAND} -E touch ${checked}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/check_layers.py ${links} ${sources}
    COMMENT "Checking the layering"
    VERBATIM)
  add_custom_target(check_layering ALL DEPENDS ${checked})
  # Also where only the program is built (the presets run and windows).
  if(TARGET Clerivo)
    add_dependencies(Clerivo check_layering)
  endif()
endfunction()
