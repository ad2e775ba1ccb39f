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
