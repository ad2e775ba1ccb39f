# Layer libraries. qv_add_layer(name below...) makes the static library
# qv_<name> from the folder src/<name> (its CMakeLists.txt adds the sources)
# and links it to the layers right below it; the layers they use come along.
set(QV_LAYERS "" CACHE INTERNAL "")

function(qv_add_layer name)
  add_library(qv_${name} STATIC)
  target_include_directories(qv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set(allowed ${name})
  foreach(below IN LISTS ARGN)
    target_link_libraries(qv_${name} PUBLIC qv_${below})
    get_property(more GLOBAL PROPERTY QV_LAYER_USES_${below})
    list(APPEND allowed ${more})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY QV_LAYER_USES_${name} ${allowed})
  set(QV_LAYERS ${QV_LAYERS} ${name} CACHE INTERNAL "")
  add_subdirectory(${name})
endfunction()

# One build step that reads every source of src/ and fails on an include of
# a layer above the including file's own.
function(qv_layer_check)
  set(rules "")
  foreach(layer IN LISTS QV_LAYERS)
    get_property(uses GLOBAL PROPERTY QV_LAYER_USES_${layer})
    string(REPLACE ";" "," uses "${uses}")
    list(APPEND rules "${layer}=${uses}")
  endforeach()
  string(REPLACE ";" "|" rules "${rules}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/src "-DRULES=${rules}" -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that includes point down the layers"
    VERBATIM)
  add_custom_target(qv_layer_check DEPENDS ${stamp})
  foreach(layer IN LISTS QV_LAYERS)
    add_dependencies(qv_${layer} qv_layer_check)
  endforeach()
endfunction()
