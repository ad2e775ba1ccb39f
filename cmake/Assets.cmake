# The asset files (fonts, images) are copied beside the built executables, where
# the app looks for them: <directory of the executable>/assets.
set(QUORVEL_ASSETS_DIR ${CMAKE_BINARY_DIR}/bin/assets)

file(GLOB_RECURSE _qv_asset_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/*)
set(_qv_asset_outputs)
foreach(_file IN LISTS _qv_asset_files)
  set(_out ${QUORVEL_ASSETS_DIR}/${_file})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/${_file} ${_out}
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/${_file}
    VERBATIM)
  list(APPEND _qv_asset_outputs ${_out})
endforeach()
add_custom_target(quorvel-assets ALL DEPENDS ${_qv_asset_outputs})

# qv_use_assets(target): the target needs the assets in place before it runs.
function(qv_use_assets target)
  add_dependencies(${target} quorvel-assets)
endfunction()
