#!/bin/sh
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p ${WORK:-/var/tmp/quorvel-win}/build-qtbase && cd ${WORK:-/var/tmp/quorvel-win}/build-qtbase
cmake -G Ninja ${WORK:-/var/tmp/quorvel-win}/qt6-base-6.4.2+dfsg \
  -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-posix.cmake" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX=${WORK:-/var/tmp/quorvel-win}/qt6-mingw \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
  -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
  -DFEATURE_direct2d=ON -DFEATURE_directwrite=ON -DFEATURE_directwrite3=ON \
  -DFEATURE_direct2d1_1=OFF \
  -DFEATURE_tabletevent=OFF \
  -DFEATURE_androiddeployqt=OFF -DFEATURE_macdeployqt=OFF \
  -DFEATURE_openssl=OFF -DINPUT_openssl=no -DFEATURE_schannel=ON \
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF \
  -DFEATURE_gssapi=OFF -DFEATURE_libproxy=OFF -DFEATURE_fontconfig=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
  -DFEATURE_system_textmarkdownreader=OFF \
  "$@"
