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

# qv_assets_beside(target): the assets in assets/ beside a program built
# outside bin/ (tests that look where the app looks), as a link to the built
# ones (a copy on Windows hosts, where links need rights); bin/ holds only the
# app and what it needs.
function(qv_assets_beside target)
  qv_use_assets(${target})
  if(CMAKE_HOST_WIN32)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUORVEL_ASSETS_DIR} $<TARGET_FILE_DIR:${target}>/assets
      VERBATIM)
  else()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -f $<TARGET_FILE_DIR:${target}>/assets
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${QUORVEL_ASSETS_DIR} $<TARGET_FILE_DIR:${target}>/assets
      VERBATIM)
  endif()
endfunction()
