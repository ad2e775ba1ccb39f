cmake_minimum_required(VERSION 3.25)
# cmake -DSRC=<src> -DRULES=<layer=uses,...|...> -DSTAMP=<file> -P CheckLayers.cmake
#
# Fails when a file of src/<layer>/ includes a file of a layer it may not
# use, in any spelling: "ui/theme.h", <ui/theme.h>, "../ui/theme.h" or a
# path through another folder. Each include is resolved as the compiler
# does it: a quoted one first beside the including file, then (as an angled
# one) from src/. Inside ui, the shared widgets may not include screens or
# the root.
string(REPLACE "|" ";" rules "${RULES}")
set(layers "")
foreach(rule IN LISTS rules)
  string(REGEX MATCH "^([a-z_]+)=(.*)$" _ "${rule}")
  set(layer ${CMAKE_MATCH_1})
  string(REPLACE "," ";" uses_${layer} "${CMAKE_MATCH_2}")
  list(APPEND layers ${layer})
endforeach()

get_filename_component(src "${SRC}" ABSOLUTE)
set(faults "")
file(GLOB_RECURSE files "${src}/*.h" "${src}/*.cpp")
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel "${src}" "${file}")
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  if(NOT layer IN_LIST layers)
    continue()
  endif()
  get_filename_component(here "${file}" DIRECTORY)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
    set(target "${CMAKE_MATCH_1}")
    # Where the file comes from, relative to src/, or nothing for a file
    # outside src/ (Qt, the system, generated files).
    set(found "")
    if(line MATCHES "\"")
      get_filename_component(beside "${target}" ABSOLUTE BASE_DIR "${here}")
      if(EXISTS "${beside}")
        set(found "${beside}")
      endif()
    endif()
    if(NOT found)
      get_filename_component(fromSrc "${target}" ABSOLUTE BASE_DIR "${src}")
      string(REGEX MATCH "^[^/]+" first "${target}")
      # An angled or quoted path from src/ names a layer by its first folder,
      # whether or not the file exists.
      if(EXISTS "${fromSrc}" OR first IN_LIST layers)
        set(found "${fromSrc}")
      endif()
    endif()
    if(NOT found)
      continue()
    endif()
    file(RELATIVE_PATH used_rel "${src}" "${found}")
    if(used_rel MATCHES "^\\.\\./")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" used "${used_rel}")
    if(used IN_LIST layers AND NOT used IN_LIST uses_${layer})
      string(REPLACE ";" ", " allowed "${uses_${layer}}")
      list(APPEND faults "src/${rel} includes ${line}: ${layer} may use only ${allowed}")
    endif()
    if(rel MATCHES "^ui/widgets/" AND used_rel MATCHES "^ui/(screens/|root\\.h)")
      list(APPEND faults "src/${rel} includes ${line}: shared widgets may not use screens")
    endif()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "Includes that point up the layers:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
