# Settings of the Windows build (MinGW-w64 against the static Qt prefix, or
# MSVC against an official Qt).
#
# qv_executable(target): what every executable of the tree needs on Windows.
# With MinGW each .exe is self-contained: the C++ runtime is linked in (no
# libstdc++/libgcc/winpthread DLLs beside it); with a static Qt the offscreen
# platform plugin is linked in as well, so tests and headless runs can use it
# (Qt links only the windows plugin into a static executable by default).
# Elsewhere it does nothing.
function(qv_executable target)
  if(NOT WIN32)
    return()
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  get_target_property(_qt_type Qt6::Core TYPE)
  if(_qt_type STREQUAL "STATIC_LIBRARY" AND TARGET Qt6::QOffscreenIntegrationPlugin)
    qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  endif()
endfunction()

# qv_ship_translations(target): Qt's own Russian texts (qtbase_ru.qm) in a
# translations folder beside the target's executable, where the app looks
# when Qt's translations folder has none (a static Qt prefix, a deployed
# app). A .qm file is the same on every platform, so it is taken from the Qt
# the build uses when that has it, else from the build host's Qt (the same Qt
# version: Debian's qt6-translations-l10n beside QT_HOST_PATH). Elsewhere it
# does nothing: Qt's own folder has them.
function(qv_ship_translations target)
  if(NOT WIN32)
    return()
  endif()
  find_file(QV_QTBASE_RU_QM qtbase_ru.qm
    PATHS "${QT6_INSTALL_PREFIX}/translations" "${QT6_INSTALL_PREFIX}/share/qt6/translations"
          "${QT_HOST_PATH}/share/qt6/translations" "${QT_HOST_PATH}/translations"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT QV_QTBASE_RU_QM)
    message(WARNING "qtbase_ru.qm was not found (install qt6-translations-l10n): Qt's own texts stay English in ${target}")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/translations
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_QTBASE_RU_QM} $<TARGET_FILE_DIR:${target}>/translations/
    VERBATIM)
endfunction()

# qv_split_symbols(target): MinGW optimised builds ship a stripped executable;
# its symbols go to symbols/<name>.debug in the build folder (outside the
# folder a user copies), and the executable names that file (.gnu_debuglink),
# so a debugger given the file (gdb: symbol-file, or the file beside the
# executable) finds them. Elsewhere, and in Debug builds, it does nothing.
function(qv_split_symbols target)
  if(NOT MINGW OR NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
  endif()
  set(_symbols ${CMAKE_BINARY_DIR}/symbols)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_symbols}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${_symbols}/${target}.debug
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E chdir ${_symbols} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${target}.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
